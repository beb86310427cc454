import { readSignedClaims } from './token-format.mjs';
import { isUid } from '../uid.mjs';

/**
 * @typedef {'token-expired' | 'token-revoked' | 'invalid-token'} Refusal
 * @typedef {{ok: true, uid: string} | {ok: false, refusal: Refusal}} Verdict
 * @typedef {object} VerifyContext
 * @property {string} secret signing secret of the test tokens
 * @property {(uid: string) => number | undefined} revokedAt when the uid's tokens were last revoked (ms)
 * @property {number} now current time (ms)
 */

/**
 * Verifies an ID token. The tokens are, for now, our own signed test format
 * (see token-format.mjs); this is the one place to swap for the identity
 * service's verification when its local emulator is wired in.
 * Revocation is checked before expiry: a revoked session must end, not refresh.
 * @param {string} token
 * @param {VerifyContext} context
 * @returns {Verdict}
 */
export function verifyToken(token, { secret, revokedAt, now }) {
  const claims = readSignedClaims(token, secret);
  if (!isClaims(claims)) return { ok: false, refusal: 'invalid-token' };
  const revoked = revokedAt(claims.uid);
  if (revoked !== undefined && claims.iat <= revoked) return { ok: false, refusal: 'token-revoked' };
  if (claims.exp <= now) return { ok: false, refusal: 'token-expired' };
  return { ok: true, uid: claims.uid };
}

/** @param {unknown} value @returns {value is import('./token-format.mjs').TokenClaims} */
function isClaims(value) {
  if (typeof value !== 'object' || value === null) return false;
  const { uid, iat, exp } = /** @type {Record<string, unknown>} */ (value);
  return isUid(uid) && Number.isSafeInteger(iat) && Number.isSafeInteger(exp);
}
