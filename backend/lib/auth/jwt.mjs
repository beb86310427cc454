/**
 * Reading and writing the three-part JSON Web Token form. Nothing here checks
 * a signature or a claim: verify-token.mjs decides what a token is worth.
 */

/**
 * An unsigned token ("alg": "none", empty signature part), the form the
 * identity service's emulator issues and accepts.
 * @param {Record<string, unknown>} claims
 */
export function encodeUnsignedJwt(claims) {
  return `${segment({ alg: 'none', typ: 'JWT' })}.${segment(claims)}.`;
}

/**
 * The header and claims of a token, or null when the text is not three
 * base64url parts whose first two are JSON objects.
 * @param {string} token
 * @returns {{header: Record<string, unknown>, claims: Record<string, unknown>, signature: string} | null}
 */
export function decodeJwt(token) {
  const parts = token.split('.');
  if (parts.length !== 3) return null;
  const header = readSegment(parts[0]);
  const claims = readSegment(parts[1]);
  if (header === null || claims === null) return null;
  return { header, claims, signature: parts[2] };
}

/** @param {unknown} value */
function segment(value) {
  return Buffer.from(JSON.stringify(value)).toString('base64url');
}

/** @param {string} text @returns {Record<string, unknown> | null} */
function readSegment(text) {
  if (!/^[A-Za-z0-9_-]+$/.test(text)) return null;
  try {
    const value = JSON.parse(Buffer.from(text, 'base64url').toString('utf8'));
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}
