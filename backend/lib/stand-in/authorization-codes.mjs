import { randomBytes } from 'node:crypto';

/** Google's codes live for minutes; the stand-in's for ten. */
const LIFETIME_MS = 10 * 60 * 1000;

/**
 * @typedef {object} Grant what a code was issued for
 * @property {string} clientId
 * @property {string} redirectUri the redirect URI exactly as the authorization request gave it
 * @property {string} codeChallenge
 */

/** One-time authorization codes, in memory. */
export class AuthorizationCodes {
  /** @type {Map<string, Grant & {expiresAt: number}>} */
  #codes = new Map();

  /** @param {Grant} grant @param {number} now */
  issue(grant, now) {
    this.#dropExpired(now);
    const code = randomBytes(32).toString('base64url');
    this.#codes.set(code, { ...grant, expiresAt: now + LIFETIME_MS });
    return code;
  }

  /**
   * The grant of a code that was issued and is still fresh; the code is used
   * up by this call whatever the caller then decides, so a code can never be
   * tried twice (a wrong PKCE verifier included).
   * @param {string} code @param {number} now
   * @returns {Grant | undefined}
   */
  take(code, now) {
    const grant = this.#codes.get(code);
    this.#codes.delete(code);
    if (grant === undefined || grant.expiresAt <= now) return undefined;
    const { expiresAt, ...rest } = grant;
    return rest;
  }

  /** @param {number} now */
  #dropExpired(now) {
    for (const [code, grant] of this.#codes) if (grant.expiresAt <= now) this.#codes.delete(code);
  }
}
