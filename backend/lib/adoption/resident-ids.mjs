import { randomInt } from 'node:crypto';

/** Resident IDs the service issues, and the older long form it still accepts. */
export const RESIDENT_ID_PATTERN = '^CV-(?:\\d{2}-[A-Z0-9]{6}|\\d{6}-\\d{3,})$';

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789';

/** "CV-26-7QK2ZD": two digits of the year, six random letters or digits. @param {number} now */
export function newResidentId(now) {
  const year = String(new Date(now).getUTCFullYear() % 100).padStart(2, '0');
  let tail = '';
  for (let i = 0; i < 6; i += 1) tail += ALPHABET[randomInt(ALPHABET.length)];
  return `CV-${year}-${tail}`;
}

/**
 * Resident IDs handed out by a certificate or a move-in registration and not
 * yet used by a pet, per account and purpose ("companion:<id>", "move-in",
 * "move-in:<petId>"). Asking again for the same purpose answers the same ID, so
 * a screen opened twice does not use up numbers. Kept in memory only: an ID
 * that was never used needs to survive no restart.
 */
export class ResidentIdReservations {
  /** @type {Map<string, Map<string, string>>} */
  #byAccount = new Map();
  /** @type {Set<string>} */
  #reserved = new Set();

  /**
   * @param {string} uid @param {string} purpose @param {number} now
   * @param {(residentId: string) => boolean} inUse whether a pet already carries the ID
   */
  reserve(uid, purpose, now, inUse) {
    const existing = this.reservedFor(uid, purpose);
    if (existing !== undefined) return existing;
    let residentId = newResidentId(now);
    while (this.#reserved.has(residentId) || inUse(residentId)) residentId = newResidentId(now);
    let account = this.#byAccount.get(uid);
    if (account === undefined) {
      account = new Map();
      this.#byAccount.set(uid, account);
    }
    account.set(purpose, residentId);
    this.#reserved.add(residentId);
    return residentId;
  }

  /** @param {string} uid @param {string} purpose */
  reservedFor(uid, purpose) {
    return this.#byAccount.get(uid)?.get(purpose);
  }

  /** The ID now belongs to a pet. @param {string} uid @param {string} purpose */
  release(uid, purpose) {
    const account = this.#byAccount.get(uid);
    const residentId = account?.get(purpose);
    if (residentId === undefined) return;
    account?.delete(purpose);
    this.#reserved.delete(residentId);
  }

  /** @param {string} uid */
  forgetAccount(uid) {
    for (const residentId of this.#byAccount.get(uid)?.values() ?? []) this.#reserved.delete(residentId);
    this.#byAccount.delete(uid);
  }

  clear() {
    this.#byAccount.clear();
    this.#reserved.clear();
  }
}
