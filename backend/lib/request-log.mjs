/**
 * @typedef {object} ReceivedRequest
 * @property {string} method
 * @property {string} path
 * @property {Record<string, unknown>} query
 * @property {Record<string, string | string[] | undefined>} headers
 * @property {unknown} body
 */

/** The requests the service received, for tests to inspect. Bearer tokens and client secrets are never kept. */
export class RequestLog {
  /** @type {ReceivedRequest[]} */
  #entries = [];

  /**
   * @param {{method: string, path: string, query: Record<string, unknown>, headers: Record<string, string | string[] | undefined>}} request
   * @returns {ReceivedRequest} the entry, whose body the caller fills in once it is parsed
   */
  record({ method, path, query, headers }) {
    const entry = { method, path, query: { ...query }, headers: redactHeaders(headers), body: null };
    this.#entries.push(entry);
    return entry;
  }

  /** @param {string} [path] only the requests to this path */
  list(path) {
    return structuredClone(path === undefined ? this.#entries : this.#entries.filter((e) => e.path === path));
  }

  clear() {
    this.#entries = [];
  }
}

/** @param {Record<string, string | string[] | undefined>} headers */
export function redactHeaders(headers) {
  const copy = { ...headers };
  if (copy.authorization !== undefined) {
    copy.authorization = /^Bearer\b/i.test(String(copy.authorization)) ? 'Bearer <redacted>' : '<redacted>';
  }
  return copy;
}

/**
 * A request body as recorded: an OAuth client secret (the stand-in token
 * endpoint's form field) is replaced, every other value kept.
 * @param {unknown} body
 */
export function redactBody(body) {
  if (typeof body !== 'object' || body === null || !('client_secret' in body)) return body;
  return { ...body, client_secret: '<redacted>' };
}
