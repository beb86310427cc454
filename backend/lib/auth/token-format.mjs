import { createHmac, timingSafeEqual } from 'node:crypto';

// Our own signed-token format, which tests issue through the control API without
// signing in anywhere: "v1.<base64url JSON claims>.<base64url HMAC-SHA256>".
const VERSION = 'v1';

/**
 * @typedef {{uid: string, iat: number, exp: number}} TokenClaims
 * `iat` and `exp` are milliseconds since the epoch: revocation compares them
 * with the time of the revocation, and seconds would be too coarse for that.
 */

/** @param {TokenClaims} claims @param {string} secret */
export function signToken(claims, secret) {
  const payload = Buffer.from(JSON.stringify(claims)).toString('base64url');
  return `${VERSION}.${payload}.${mac(`${VERSION}.${payload}`, secret)}`;
}

/**
 * The claims of a token whose signature holds, or null for any other text.
 * The claims are not checked here.
 * @param {string} token @param {string} secret
 * @returns {unknown}
 */
export function readSignedClaims(token, secret) {
  const parts = token.split('.');
  if (parts.length !== 3 || parts[0] !== VERSION) return null;
  const expected = Buffer.from(mac(`${parts[0]}.${parts[1]}`, secret));
  const given = Buffer.from(parts[2]);
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) return null;
  try {
    return JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
  } catch {
    return null;
  }
}

/** @param {string} text @param {string} secret */
function mac(text, secret) {
  return createHmac('sha256', secret).update(text).digest('base64url');
}
