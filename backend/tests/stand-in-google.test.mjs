import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { buildApp } from '../lib/app.mjs';
import { decodeJwt } from '../lib/auth/jwt.mjs';
import { Store } from '../lib/store.mjs';
import { SECRET, call, startTestServer } from './support.mjs';
import { linksOf } from './stand-in-support.mjs';

const { url } = await startTestServer();
const plain = await startTestServer({ testMode: false });

const CLIENT_ID = 'corvelle-local-client';
const REDIRECT_URI = 'http://127.0.0.1:5555/oauth/google/callback';

function pkcePair() {
  const verifier = randomBytes(32).toString('base64url');
  return { verifier, challenge: createHash('sha256').update(verifier).digest('base64url') };
}

/** The query the native Google sign-in sends, in its order. @param {string} challenge @param {Record<string, string | undefined>} [changes] */
function authorizationQuery(challenge, changes = {}) {
  const fields = {
    client_id: CLIENT_ID,
    redirect_uri: REDIRECT_URI,
    response_type: 'code',
    scope: 'openid email profile',
    code_challenge: challenge,
    code_challenge_method: 'S256',
    state: 'state-token',
    prompt: 'select_account',
    ...changes,
  };
  const defined = Object.entries(fields).filter((entry) => entry[1] !== undefined);
  return new URLSearchParams(/** @type {[string, string][]} */ (defined)).toString();
}

/** Follows the authorization page's one link, as a browser would, without following the redirect. @param {string} query */
async function consent(query) {
  const page = await call(`${url}/stand-in/google/authorize?${query}`);
  assert.equal(page.status, 200, page.text);
  const [href] = linksOf(page.text);
  return fetch(new URL(href, url), { redirect: 'manual' });
}

/** @param {string} verifier @param {Record<string, string | undefined>} [changes] */
async function codeFor(verifier, changes = {}) {
  const challenge = createHash('sha256').update(verifier).digest('base64url');
  const answer = await consent(authorizationQuery(challenge, changes));
  return /** @type {string} */ (new URL(answer.headers.get('location') ?? '').searchParams.get('code'));
}

/** @param {Record<string, string>} fields @param {string} [contentType] */
async function tokenRequest(fields, contentType = 'application/x-www-form-urlencoded') {
  const response = await fetch(`${url}/stand-in/google/token`, {
    method: 'POST',
    headers: { 'Content-Type': contentType },
    body: new URLSearchParams(fields).toString(),
  });
  return { status: response.status, headers: response.headers, json: await response.json() };
}

/** The native side's token request, in its order. @param {string} code @param {string} verifier */
const exchangeFields = (code, verifier) => ({
  code,
  client_id: CLIENT_ID,
  client_secret: 'corvelle-local-secret',
  redirect_uri: REDIRECT_URI,
  grant_type: 'authorization_code',
  code_verifier: verifier,
});

describe('authorization page and consent', () => {
  test('the page names the test user and links to the consent, with no script', async () => {
    const { challenge } = pkcePair();
    const page = await call(`${url}/stand-in/google/authorize?${authorizationQuery(challenge)}`);
    assert.equal(page.status, 200);
    assert.match(page.headers.get('content-type') ?? '', /^text\/html; charset=utf-8/);
    assert.match(page.text, /<title>Sign in as a test user<\/title>/);
    assert.match(page.text, /Robin Tester/);
    assert.match(page.text, /robin\.tester\.google@example\.com/);
    assert.doesNotMatch(page.text, /<script/i);
    const links = linksOf(page.text);
    assert.equal(links.length, 1);
    const link = new URL(links[0], url);
    assert.equal(link.pathname, '/stand-in/google/consent');
    assert.equal(link.searchParams.get('redirect_uri'), REDIRECT_URI);
    assert.equal(link.searchParams.get('code_challenge'), challenge);
  });

  test('consent sends the browser to the loopback redirect with a code and the state unchanged', async () => {
    const state = 'st "quoted" <tag> & ü+%';
    const answer = await consent(authorizationQuery(pkcePair().challenge, { state }));
    assert.equal(answer.status, 302);
    const location = new URL(answer.headers.get('location') ?? '');
    assert.equal(`${location.origin}${location.pathname}`, REDIRECT_URI);
    assert.deepEqual([...location.searchParams.keys()], ['code', 'state']);
    assert.equal(location.searchParams.get('state'), state);
    assert.match(location.searchParams.get('code') ?? '', /^[A-Za-z0-9_-]{43}$/);
  });

  test('values echoed into a page are escaped', async () => {
    const { challenge } = pkcePair();
    const page = await call(`${url}/stand-in/google/authorize?${authorizationQuery(challenge, { state: '"><script>alert(1)</script>' })}`);
    assert.doesNotMatch(page.text, /<script/i);
    const refused = await call(`${url}/stand-in/google/authorize?${authorizationQuery(challenge, { response_type: '<b>token</b>' })}`);
    assert.equal(refused.status, 400);
    assert.match(refused.text, /Invalid response_type: &lt;b&gt;token&lt;\/b&gt;/);
    assert.doesNotMatch(refused.text, /<b>/);
  });

  const redirects = [
    'https://127.0.0.1:5555/oauth/google/callback',
    'http://localhost:5555/oauth/google/callback',
    'http://127.0.0.2:5555/oauth/google/callback',
    'http://[::1]:5555/oauth/google/callback',
    'http://127.0.0.1/oauth/google/callback',
    'http://127.0.0.1:80/oauth/google/callback',
    'http://user@127.0.0.1:5555/oauth/google/callback',
    'http://127.0.0.1:5555@attacker.example/oauth/google/callback',
    'http://127.0.0.1:5555.attacker.example/oauth/google/callback',
    'http://0x7f.0.0.1:5555/oauth/google/callback',
    'http://2130706433:5555/oauth/google/callback',
    'http://127.0.0.1:5555/oauth/google/callback#fragment',
    'javascript:alert(1)//http://127.0.0.1:5555/',
    '/oauth/google/callback',
  ];
  for (const redirectUri of redirects) {
    test(`a redirect to ${redirectUri} is refused on both pages, with no redirect`, async () => {
      const query = authorizationQuery(pkcePair().challenge, { redirect_uri: redirectUri });
      for (const path of ['authorize', 'consent']) {
        const answer = await fetch(`${url}/stand-in/google/${path}?${query}`, { redirect: 'manual' });
        assert.equal(answer.status, 400, path);
        assert.equal(answer.headers.get('location'), null, path);
        assert.match(await answer.text(), /redirect_uri_mismatch/, path);
      }
    });
  }

  const invalid = [
    { changes: { client_id: undefined }, error: 'invalid_request', reason: /client_id/ },
    { changes: { redirect_uri: undefined }, error: 'invalid_request', reason: /redirect_uri/ },
    { changes: { response_type: 'token' }, error: 'unsupported_response_type', reason: /token/ },
    { changes: { scope: 'email profile' }, error: 'invalid_scope', reason: /openid/ },
    { changes: { code_challenge: undefined }, error: 'invalid_request', reason: /code_challenge/ },
    { changes: { code_challenge: 'short' }, error: 'invalid_request', reason: /43/ },
    { changes: { code_challenge_method: 'plain' }, error: 'invalid_request', reason: /S256/ },
    { changes: { code_challenge_method: undefined }, error: 'invalid_request', reason: /S256/ },
  ];
  for (const { changes, error, reason } of invalid) {
    test(`an authorization request with ${JSON.stringify(changes)} is refused with ${error}`, async () => {
      const query = authorizationQuery(pkcePair().challenge, changes);
      for (const path of ['authorize', 'consent']) {
        const answer = await fetch(`${url}/stand-in/google/${path}?${query}`, { redirect: 'manual' });
        assert.equal(answer.status, 400, path);
        const text = await answer.text();
        assert.match(text, new RegExp(error), path);
        assert.match(text, reason, path);
      }
    });
  }
});

describe('token endpoint', () => {
  test('exchanges a code with the right verifier for an ID token of the test user', async () => {
    const { verifier } = pkcePair();
    const answer = await tokenRequest(exchangeFields(await codeFor(verifier), verifier));
    assert.equal(answer.status, 200);
    assert.equal(answer.headers.get('cache-control'), 'no-store');
    assert.deepEqual(Object.keys(answer.json), ['id_token', 'access_token', 'token_type', 'expires_in']);
    assert.equal(answer.json.token_type, 'Bearer');
    assert.equal(typeof answer.json.access_token, 'string');
    assert.ok(answer.json.expires_in > 0);
    const decoded = decodeJwt(answer.json.id_token);
    assert.ok(decoded);
    assert.equal(decoded.header.alg, 'none');
    const { iss, aud, sub, email, email_verified: verified, iat, exp } = decoded.claims;
    assert.deepEqual({ iss, aud, sub, email, verified }, {
      iss: 'https://accounts.google.com',
      aud: CLIENT_ID,
      sub: '109876543210987654321',
      email: 'robin.tester.google@example.com',
      verified: true,
    });
    assert.ok(Number(exp) > Number(iat));
  });

  test('a wrong verifier is refused in Google\'s form and uses the code up', async () => {
    const { verifier } = pkcePair();
    const code = await codeFor(verifier);
    const wrong = await tokenRequest(exchangeFields(code, pkcePair().verifier));
    assert.equal(wrong.status, 400);
    assert.deepEqual(wrong.json, { error: 'invalid_grant', error_description: 'Invalid code verifier.' });
    const retried = await tokenRequest(exchangeFields(code, verifier));
    assert.deepEqual(retried.json, { error: 'invalid_grant', error_description: 'Bad Request' });
  });

  test('a code works once', async () => {
    const { verifier } = pkcePair();
    const code = await codeFor(verifier);
    assert.equal((await tokenRequest(exchangeFields(code, verifier))).status, 200);
    const reused = await tokenRequest(exchangeFields(code, verifier));
    assert.equal(reused.status, 400);
    assert.deepEqual(reused.json, { error: 'invalid_grant', error_description: 'Bad Request' });
  });

  /** @type {{name: string, fields: (code: string, verifier: string) => Record<string, string>, status: number, body: unknown}[]} */
  const refusals = [
    { name: 'an unknown code', fields: (_code, v) => exchangeFields('not-issued', v), status: 400, body: { error: 'invalid_grant', error_description: 'Bad Request' } },
    { name: 'another redirect_uri', fields: (code, v) => ({ ...exchangeFields(code, v), redirect_uri: 'http://127.0.0.1:5556/oauth/google/callback' }), status: 400, body: { error: 'redirect_uri_mismatch', error_description: 'Bad Request' } },
    { name: 'another client', fields: (code, v) => ({ ...exchangeFields(code, v), client_id: 'other-client' }), status: 401, body: { error: 'invalid_client', error_description: 'Unauthorized' } },
    { name: 'no verifier', fields: (code, v) => { const { code_verifier: _, ...rest } = exchangeFields(code, v); return rest; }, status: 400, body: { error: 'invalid_grant', error_description: 'Missing code verifier.' } },
    { name: 'the challenge sent as the verifier', fields: (code, v) => ({ ...exchangeFields(code, v), code_verifier: createHash('sha256').update(v).digest('base64url') }), status: 400, body: { error: 'invalid_grant', error_description: 'Invalid code verifier.' } },
    { name: 'another grant type', fields: (code, v) => ({ ...exchangeFields(code, v), grant_type: 'refresh_token' }), status: 400, body: { error: 'unsupported_grant_type', error_description: 'Invalid grant_type: refresh_token' } },
    { name: 'no client secret', fields: (code, v) => { const { client_secret: _, ...rest } = exchangeFields(code, v); return rest; }, status: 400, body: { error: 'invalid_request', error_description: 'Missing required parameter: client_secret' } },
    { name: 'no code', fields: (code, v) => { const { code: _, ...rest } = exchangeFields(code, v); return rest; }, status: 400, body: { error: 'invalid_request', error_description: 'Missing required parameter: code' } },
  ];
  for (const { name, fields, status, body } of refusals) {
    test(`${name} is refused`, async () => {
      const { verifier } = pkcePair();
      const answer = await tokenRequest(fields(await codeFor(verifier), verifier));
      assert.equal(answer.status, status);
      assert.deepEqual(answer.json, body);
    });
  }

  test('a body that is not a form, or names a field twice, is refused in Google\'s form', async () => {
    const { verifier } = pkcePair();
    const code = await codeFor(verifier);
    const json = await fetch(`${url}/stand-in/google/token`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(exchangeFields(code, verifier)),
    });
    assert.equal(json.status, 400);
    assert.equal((await json.json()).error, 'invalid_request');
    const twice = `${new URLSearchParams(exchangeFields(code, verifier))}&code_verifier=${verifier}`;
    const duplicated = await fetch(`${url}/stand-in/google/token`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: twice,
    });
    assert.deepEqual(await duplicated.json(), { error: 'invalid_request', error_description: 'Duplicate parameter: code_verifier' });
  });

  test('the request log keeps the token request without its client secret', async () => {
    await call(`${url}/__test/requests`, { method: 'DELETE' });
    const { verifier } = pkcePair();
    await tokenRequest(exchangeFields(await codeFor(verifier), verifier));
    const { requests } = (await call(`${url}/__test/requests?path=/stand-in/google/token`)).json;
    assert.equal(requests.length, 1);
    assert.deepEqual(Object.keys(requests[0].body), ['code', 'client_id', 'client_secret', 'redirect_uri', 'grant_type', 'code_verifier']);
    assert.equal(requests[0].body.client_secret, '<redacted>');
    assert.equal(JSON.stringify(requests).includes('corvelle-local-secret'), false);
  });
});

test('a code expires after ten minutes', async () => {
  let now = 1_800_000_000_000;
  const app = await buildApp({ store: new Store(undefined), secret: SECRET, testMode: true, now: () => now });
  const { verifier, challenge } = pkcePair();
  const codeAt = async () => {
    const answer = await app.inject({ url: `/stand-in/google/consent?${authorizationQuery(challenge)}` });
    return /** @type {string} */ (new URL(answer.headers.location?.toString() ?? '').searchParams.get('code'));
  };
  const exchange = (/** @type {string} */ code) => app.inject({
    method: 'POST',
    url: '/stand-in/google/token',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    payload: new URLSearchParams(exchangeFields(code, verifier)).toString(),
  });
  try {
    const fresh = await codeAt();
    now += 10 * 60 * 1000 - 1;
    assert.equal((await exchange(fresh)).statusCode, 200, 'just within ten minutes');
    const stale = await codeAt();
    now += 10 * 60 * 1000;
    assert.deepEqual((await exchange(stale)).json(), { error: 'invalid_grant', error_description: 'Bad Request' });
  } finally {
    await app.close();
  }
});

test('without test mode or the Auth emulator there are no stand-in pages', async () => {
  const paths = [
    ['GET', '/stand-in/google/authorize'],
    ['GET', '/stand-in/google/consent'],
    ['POST', '/stand-in/google/token'],
    ['GET', '/api/auth/apple/start'],
    ['GET', '/api/auth/facebook/start'],
  ];
  for (const [method, path] of paths) {
    assert.equal((await call(`${plain.url}${path}`, { method })).status, 404, `${method} ${path}`);
  }
});
