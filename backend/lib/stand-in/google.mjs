import { createHash } from 'node:crypto';
import { AuthorizationCodes } from './authorization-codes.mjs';
import { googleTokens } from './credentials.mjs';
import { errorPage, sendPage, signInPage } from './html.mjs';
import { loopbackRedirect } from './loopback-target.mjs';
import { TEST_USERS } from './test-users.mjs';

export const GOOGLE_PREFIX = '/stand-in/google';

const FORM_TYPE = 'application/x-www-form-urlencoded';
const CHALLENGE = /^[A-Za-z0-9_-]{43}$/;
const VERIFIER = /^[A-Za-z0-9._~-]{43,128}$/;

/**
 * @typedef {{clientId: string, redirectUri: string, scope: string, state: string, codeChallenge: string}} AuthorizationRequest
 * @typedef {{error: string, description: string}} GoogleError
 */

/**
 * Google's sign-in for the native authorization-code flow with PKCE: the
 * authorization page, the consent that sends the browser back to the loopback
 * listener with a one-time code, and the token endpoint that exchanges it.
 * @param {import('fastify').FastifyInstance} app
 * @param {{now: () => number}} deps
 */
export async function googleRoutes(app, { now }) {
  const codes = new AuthorizationCodes();

  app.get(`${GOOGLE_PREFIX}/authorize`, async (request, reply) => {
    const read = readAuthorizationRequest(/** @type {Record<string, unknown>} */ (request.query));
    if ('error' in read) return sendPage(reply, 400, errorPage({ provider: 'Google', ...read }));
    const user = TEST_USERS.google;
    const href = `${GOOGLE_PREFIX}/consent?${consentQuery(read)}`;
    return sendPage(reply, 200, signInPage({ provider: 'Google', name: user.name, email: user.email, href }));
  });

  app.get(`${GOOGLE_PREFIX}/consent`, async (request, reply) => {
    // The query comes back from the page, but anyone can write one: check it all again.
    const read = readAuthorizationRequest(/** @type {Record<string, unknown>} */ (request.query));
    if ('error' in read) return sendPage(reply, 400, errorPage({ provider: 'Google', ...read }));
    const code = codes.issue({ clientId: read.clientId, redirectUri: read.redirectUri, codeChallenge: read.codeChallenge }, now());
    const target = /** @type {URL} */ (loopbackRedirect(read.redirectUri));
    target.searchParams.append('code', code);
    if (read.state !== '') target.searchParams.append('state', read.state);
    return reply.code(302).header('Cache-Control', 'no-store').redirect(target.href);
  });

  // The token endpoint reads form bodies only; the parsers stay inside this scope.
  await app.register(async (scope) => {
    scope.removeAllContentTypeParsers();
    scope.addContentTypeParser(FORM_TYPE, { parseAs: 'string', bodyLimit: 64 * 1024 }, (request, body, done) => {
      done(null, readForm(/** @type {string} */ (body)));
    });
    scope.addContentTypeParser('*', { parseAs: 'string', bodyLimit: 64 * 1024 }, (request, body, done) => done(null, null));

    scope.post(`${GOOGLE_PREFIX}/token`, async (request, reply) => {
      const answer = exchange(request, codes, now());
      reply.header('Cache-Control', 'no-store');
      if ('error' in answer) {
        const { status, error, description } = answer;
        return reply.code(status).send({ error, error_description: description });
      }
      return answer;
    });
  });
}

/**
 * @param {Record<string, unknown>} query
 * @returns {AuthorizationRequest | GoogleError}
 */
function readAuthorizationRequest(query) {
  const text = (/** @type {string} */ name) => (typeof query[name] === 'string' ? /** @type {string} */ (query[name]) : '');
  for (const name of ['client_id', 'redirect_uri', 'response_type', 'scope', 'code_challenge']) {
    if (text(name) === '') return { error: 'invalid_request', description: `Missing required parameter: ${name}` };
  }
  if (loopbackRedirect(text('redirect_uri')) === undefined) {
    return { error: 'redirect_uri_mismatch', description: 'redirect_uri must be http://127.0.0.1:<port>/…' };
  }
  if (text('response_type') !== 'code') {
    return { error: 'unsupported_response_type', description: `Invalid response_type: ${text('response_type')}` };
  }
  if (!text('scope').split(' ').includes('openid')) {
    return { error: 'invalid_scope', description: 'scope must include openid: the answer carries an ID token' };
  }
  if (text('code_challenge_method') !== 'S256') {
    return { error: 'invalid_request', description: 'code_challenge_method must be S256' };
  }
  if (!CHALLENGE.test(text('code_challenge'))) {
    return { error: 'invalid_request', description: 'code_challenge must be 43 base64url characters' };
  }
  return {
    clientId: text('client_id'),
    redirectUri: text('redirect_uri'),
    scope: text('scope'),
    state: text('state'),
    codeChallenge: text('code_challenge'),
  };
}

/** @param {AuthorizationRequest} read */
function consentQuery({ clientId, redirectUri, scope, state, codeChallenge }) {
  return new URLSearchParams({
    client_id: clientId,
    redirect_uri: redirectUri,
    response_type: 'code',
    scope,
    code_challenge: codeChallenge,
    code_challenge_method: 'S256',
    ...(state !== '' && { state }),
  }).toString();
}

/**
 * A form's fields; a field given more than once keeps all its values, so the
 * request can be refused rather than one value picked.
 * @param {string} body
 */
function readForm(body) {
  /** @type {Record<string, string | string[]>} */
  const fields = {};
  for (const [key, value] of new URLSearchParams(body)) {
    const known = fields[key];
    fields[key] = known === undefined ? value : [...(Array.isArray(known) ? known : [known]), value];
  }
  return fields;
}

/**
 * @param {import('fastify').FastifyRequest} request
 * @param {AuthorizationCodes} codes
 * @param {number} now
 * @returns {{status: number} & GoogleError | {id_token: string, access_token: string, token_type: 'Bearer', expires_in: number}}
 */
function exchange(request, codes, now) {
  const invalid = (/** @type {string} */ description) => ({ status: 400, error: 'invalid_request', description });
  if (!String(request.headers['content-type'] ?? '').toLowerCase().startsWith(FORM_TYPE)) {
    return invalid(`Content-Type must be ${FORM_TYPE}`);
  }
  const fields = /** @type {Record<string, string | string[]>} */ (request.body ?? {});
  const duplicate = Object.keys(fields).find((key) => Array.isArray(fields[key]));
  if (duplicate !== undefined) return invalid(`Duplicate parameter: ${duplicate}`);
  const field = (/** @type {string} */ name) => /** @type {string} */ (fields[name] ?? '');

  if (field('grant_type') === '') return invalid('Missing required parameter: grant_type');
  if (field('grant_type') !== 'authorization_code') {
    return { status: 400, error: 'unsupported_grant_type', description: `Invalid grant_type: ${field('grant_type')}` };
  }
  for (const name of ['code', 'client_id', 'client_secret', 'redirect_uri']) {
    if (field(name) === '') return invalid(`Missing required parameter: ${name}`);
  }
  const grant = codes.take(field('code'), now);
  if (grant === undefined) return { status: 400, error: 'invalid_grant', description: 'Bad Request' };
  if (grant.clientId !== field('client_id')) return { status: 401, error: 'invalid_client', description: 'Unauthorized' };
  if (grant.redirectUri !== field('redirect_uri')) {
    return { status: 400, error: 'redirect_uri_mismatch', description: 'Bad Request' };
  }
  const verifier = field('code_verifier');
  if (verifier === '') return { status: 400, error: 'invalid_grant', description: 'Missing code verifier.' };
  if (!VERIFIER.test(verifier) || s256(verifier) !== grant.codeChallenge) {
    return { status: 400, error: 'invalid_grant', description: 'Invalid code verifier.' };
  }
  const { idToken, accessToken, expiresIn } = googleTokens(grant.clientId, now);
  return { id_token: idToken, access_token: accessToken, token_type: 'Bearer', expires_in: expiresIn };
}

/** @param {string} verifier */
function s256(verifier) {
  return createHash('sha256').update(verifier, 'ascii').digest('base64url');
}
