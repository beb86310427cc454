import { decodeJwt } from './jwt.mjs';
import { readSignedClaims } from './token-format.mjs';
import { isUid } from '../uid.mjs';

/**
 * @typedef {'token-expired' | 'token-revoked' | 'invalid-token'} Refusal
 * @typedef {{ok: true, uid: string} | {ok: false, refusal: Refusal}} Verdict
 * @typedef {object} VerifyContext
 * @property {string} [secret] signing secret of our own test tokens; without it they are refused
 * @property {string} [emulatorProject] project whose Auth emulator ID tokens are accepted; without it they are refused
 * @property {(uid: string) => number | undefined} revokedAt when the uid's tokens were last revoked (ms)
 * @property {number} now current time (ms)
 */

const INVALID = /** @type {const} */ ({ ok: false, refusal: 'invalid-token' });

/**
 * Verifies an ID token: our own signed test format (token-format.mjs) and/or
 * an ID token of the identity service's Auth emulator, as the context allows.
 * Revocation is checked before expiry: a revoked session must end, not refresh.
 * @param {string} token
 * @param {VerifyContext} context
 * @returns {Verdict}
 */
export function verifyToken(token, { secret, emulatorProject, revokedAt, now }) {
  if (secret !== undefined) {
    const claims = readSignedClaims(token, secret);
    if (claims !== null) return verifyTestClaims(claims, revokedAt, now);
  }
  if (emulatorProject !== undefined) return verifyEmulatorToken(token, emulatorProject, revokedAt, now);
  return INVALID;
}

/**
 * @param {unknown} claims @param {VerifyContext['revokedAt']} revokedAt @param {number} now
 * @returns {Verdict}
 */
function verifyTestClaims(claims, revokedAt, now) {
  if (!isTestClaims(claims)) return INVALID;
  const revoked = revokedAt(claims.uid);
  if (revoked !== undefined && claims.iat <= revoked) return { ok: false, refusal: 'token-revoked' };
  if (claims.exp <= now) return { ok: false, refusal: 'token-expired' };
  return { ok: true, uid: claims.uid };
}

/**
 * The emulator signs nothing ("alg": "none", empty signature), so a token is
 * judged by its claims alone: the project's issuer and audience, the account
 * in `sub` (and `user_id`, which the emulator sets to the same uid), and its
 * times in seconds. A token that claims a signature is refused: it cannot be
 * checked here, and accepting it unchecked would accept anything.
 * @param {string} token @param {string} project
 * @param {VerifyContext['revokedAt']} revokedAt @param {number} now
 * @returns {Verdict}
 */
function verifyEmulatorToken(token, project, revokedAt, now) {
  const decoded = decodeJwt(token);
  if (decoded === null || decoded.header.alg !== 'none' || decoded.signature !== '') return INVALID;
  const { iss, aud, sub, user_id: userId, iat, exp } = decoded.claims;
  if (iss !== `https://securetoken.google.com/${project}` || aud !== project) return INVALID;
  if (!isUid(sub) || (userId !== undefined && userId !== sub)) return INVALID;
  if (!isSeconds(iat) || !isSeconds(exp)) return INVALID;
  // `iat` has whole seconds: a token of the revocation's second may predate it, so it is refused too.
  const revoked = revokedAt(sub);
  if (revoked !== undefined && iat * 1000 <= revoked) return { ok: false, refusal: 'token-revoked' };
  if (exp * 1000 <= now) return { ok: false, refusal: 'token-expired' };
  return { ok: true, uid: sub };
}

/** @param {unknown} value @returns {value is number} */
function isSeconds(value) {
  return Number.isSafeInteger(value) && /** @type {number} */ (value) >= 0;
}

/** @param {unknown} value @returns {value is import('./token-format.mjs').TokenClaims} */
function isTestClaims(value) {
  if (typeof value !== 'object' || value === null) return false;
  const { uid, iat, exp } = /** @type {Record<string, unknown>} */ (value);
  return isUid(uid) && Number.isSafeInteger(iat) && Number.isSafeInteger(exp);
}
