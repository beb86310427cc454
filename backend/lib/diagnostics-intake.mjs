/**
 * The diagnostics intake's memory: the records it accepted (newest kept when
 * full) and the answers a test asked it to give instead of accepting.
 */

export const MAX_BATCH_BYTES = 131_072;
export const MAX_BATCH_RECORDS = 200;
/** Enough for any test; beyond it the oldest records are forgotten. */
const KEPT_RECORDS = 10_000;

/**
 * @typedef {object} ForcedAnswer
 * @property {number} status
 * @property {string} [retryAfter] the "Retry-After" header, as given
 * @property {number} [times] how many batches it answers (every one when absent)
 */

export class DiagnosticsIntake {
  /** @type {Map<string, Record<string, unknown>>} accepted records by id, in arrival order */
  #records = new Map();
  /** @type {(ForcedAnswer & {remaining: number})[]} */
  #answers = [];

  /** @param {ForcedAnswer} answer */
  force(answer) {
    this.#answers.push({ ...answer, remaining: answer.times ?? Infinity });
  }

  /** The forced answer for the next batch, counting its use. @returns {ForcedAnswer | undefined} */
  takeForced() {
    const answer = this.#answers[0];
    if (answer === undefined) return undefined;
    answer.remaining -= 1;
    if (answer.remaining <= 0) this.#answers.shift();
    return answer;
  }

  /**
   * Keeps the records; a record sent again (a retry whose receipt was lost)
   * is accepted again and kept once.
   * @param {Record<string, unknown>[]} records
   * @returns {string[]} the accepted ids
   */
  accept(records) {
    for (const record of records) {
      const id = /** @type {string} */ (record.id);
      this.#records.delete(id);
      this.#records.set(id, structuredClone(record));
      if (this.#records.size > KEPT_RECORDS) {
        this.#records.delete(/** @type {string} */ (this.#records.keys().next().value));
      }
    }
    return records.map((record) => /** @type {string} */ (record.id));
  }

  records() {
    return [...this.#records.values()].map((record) => structuredClone(record));
  }

  clear() {
    this.#records.clear();
    this.#answers = [];
  }
}
