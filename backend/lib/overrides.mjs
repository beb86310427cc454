/**
 * @typedef {object} Override
 * @property {string} [method] only requests with this method (any when absent)
 * @property {string} path exact request path, without the query
 * @property {number} [status] answer with this status instead of the route
 * @property {unknown} [body] the answer's JSON body, as given
 * @property {import('./errors.mjs').EnvelopeForm} [form] error envelope form when no body is given
 * @property {string} [message]
 * @property {string} [code]
 * @property {import('./errors.mjs').Issue[]} [issues]
 * @property {number} [delayMs] wait this long before answering (or before the route runs)
 * @property {boolean} [trickle] answer 200 with a 1 MiB body sent one byte a second, for ever
 * @property {number} [times] how many requests it applies to (every one when absent)
 */

/** Forced answers for routes, set through the test control API. */
export class Overrides {
  /** @type {(Override & {id: number, remaining: number})[]} */
  #active = [];
  #nextId = 1;

  /** @param {Override} override */
  add(override) {
    const id = this.#nextId++;
    this.#active.push({ ...override, id, remaining: override.times ?? Infinity });
    return id;
  }

  /**
   * The newest override for a request, counting the use.
   * @param {string} method @param {string} path
   * @returns {Override | undefined}
   */
  take(method, path) {
    const index = this.#active.findLastIndex(
      (o) => o.path === path && (o.method === undefined || o.method === method),
    );
    if (index < 0) return undefined;
    const override = this.#active[index];
    override.remaining -= 1;
    if (override.remaining <= 0) this.#active.splice(index, 1);
    return override;
  }

  /** Ends one override before its uses run out; false when it is gone already. @param {number} id */
  remove(id) {
    const index = this.#active.findIndex((o) => o.id === id);
    if (index < 0) return false;
    this.#active.splice(index, 1);
    return true;
  }

  clear() {
    this.#active = [];
  }
}
