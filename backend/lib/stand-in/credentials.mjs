import { randomBytes } from 'node:crypto';
import { encodeUnsignedJwt } from '../auth/jwt.mjs';
import { TEST_USERS } from './test-users.mjs';

/**
 * The credentials the stand-in providers hand out. The identity service's Auth
 * emulator accepts unsigned provider tokens and reads the account from their
 * claims: it requires `sub`, and takes `email`, `email_verified` and `name`
 * when present. It checks neither issuer, audience, expiry nor Apple's nonce;
 * the tokens still carry them as the real providers would, so a client that
 * checks them (or a test) sees the real shapes.
 */

/** Apple's audience is the back end's own service id, which the start URL does not name. */
export const APPLE_CLIENT_ID = 'corvelle-local-apple-service';

const LIFETIME_SECONDS = 3600;

/** @param {number} now ms */
const times = (now) => {
  const iat = Math.floor(now / 1000);
  return { iat, exp: iat + LIFETIME_SECONDS };
};

/** Google's token answer for an authorization code: an ID token and an opaque access token. @param {string} clientId @param {number} now */
export function googleTokens(clientId, now) {
  const user = TEST_USERS.google;
  const idToken = encodeUnsignedJwt({
    iss: 'https://accounts.google.com',
    azp: clientId,
    aud: clientId,
    sub: user.subject,
    email: user.email,
    email_verified: true,
    name: user.name,
    given_name: user.givenName,
    family_name: user.familyName,
    ...times(now),
  });
  return { idToken, accessToken: `stand-in-google.${randomBytes(24).toString('base64url')}`, expiresIn: LIFETIME_SECONDS - 1 };
}

/**
 * Apple's identity token, carrying the hashed nonce of the start request, and
 * the `user` text Apple sends on a first sign-in. Apple puts no name in the
 * token: a client learns it from `user` only.
 * @param {string} hashedNonce @param {number} now
 */
export function appleCredential(hashedNonce, now) {
  const user = TEST_USERS.apple;
  const { iat, exp } = times(now);
  const idToken = encodeUnsignedJwt({
    iss: 'https://appleid.apple.com',
    aud: APPLE_CLIENT_ID,
    sub: user.subject,
    email: user.email,
    email_verified: true,
    is_private_email: false,
    nonce: hashedNonce,
    nonce_supported: true,
    auth_time: iat,
    iat,
    exp,
  });
  const userText = JSON.stringify({ name: { firstName: user.givenName, lastName: user.familyName }, email: user.email });
  return { idToken, user: userText };
}

/**
 * Facebook's access token. Real ones are opaque; the emulator reads the
 * account from a Facebook access token only when it is a token with claims.
 * @param {number} now
 */
export function facebookAccessToken(now) {
  const user = TEST_USERS.facebook;
  return encodeUnsignedJwt({
    iss: 'https://www.facebook.com',
    sub: user.subject,
    email: user.email,
    name: user.name,
    ...times(now),
  });
}
