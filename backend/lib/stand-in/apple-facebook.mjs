import { appleCredential, facebookAccessToken } from './credentials.mjs';
import { errorPage, sendPage, signInPage } from './html.mjs';
import { loopbackCallback } from './loopback-target.mjs';
import { TEST_USERS } from './test-users.mjs';

const HASHED_NONCE = /^[0-9a-f]{64}$/;

/**
 * The back end's Apple and Facebook start pages, as the native start commands
 * open them: ?loopback_port&state[&hashed_nonce]&language. The page's one link
 * sends the browser straight to the loopback listener with the provider's
 * credential, as the real pages do once the provider has signed the user in.
 * The pages are in English whatever `language` asks for.
 * @param {import('fastify').FastifyInstance} app
 * @param {{now: () => number}} deps
 */
export function appleFacebookRoutes(app, { now }) {
  app.get('/api/auth/apple/start', async (request, reply) => {
    const query = /** @type {Record<string, unknown>} */ (request.query);
    const start = readStart(query, '/apple_callback');
    if ('error' in start) return sendPage(reply, 400, errorPage({ provider: 'Apple', error: 'invalid_request', description: start.error }));
    const hashedNonce = typeof query.hashed_nonce === 'string' ? query.hashed_nonce : '';
    if (!HASHED_NONCE.test(hashedNonce)) {
      const description = 'hashed_nonce must be 64 lower-case hexadecimal characters';
      return sendPage(reply, 400, errorPage({ provider: 'Apple', error: 'invalid_request', description }));
    }
    const { idToken, user } = appleCredential(hashedNonce, now());
    start.callback.searchParams.append('id_token', idToken);
    start.callback.searchParams.append('user', user);
    const { name, email } = TEST_USERS.apple;
    return sendPage(reply, 200, signInPage({ provider: 'Apple', name, email, href: start.callback.href }));
  });

  app.get('/api/auth/facebook/start', async (request, reply) => {
    const start = readStart(/** @type {Record<string, unknown>} */ (request.query), '/facebook_callback');
    if ('error' in start) return sendPage(reply, 400, errorPage({ provider: 'Facebook', error: 'invalid_request', description: start.error }));
    start.callback.searchParams.append('access_token', facebookAccessToken(now()));
    const { name, email } = TEST_USERS.facebook;
    return sendPage(reply, 200, signInPage({ provider: 'Facebook', name, email, href: start.callback.href }));
  });
}

/**
 * The loopback callback, with the request's state already on it.
 * @param {Record<string, unknown>} query @param {string} path
 * @returns {{callback: URL} | {error: string}}
 */
function readStart(query, path) {
  const callback = loopbackCallback(query.loopback_port, path);
  if (callback === undefined) return { error: 'loopback_port must be a port number from 1 to 65535' };
  if (typeof query.state !== 'string' || query.state === '') return { error: 'Missing required parameter: state' };
  callback.searchParams.append('state', query.state);
  return { callback };
}
