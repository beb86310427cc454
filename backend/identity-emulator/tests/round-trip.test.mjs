import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { LISTENING, freePort, missingEmulator, runStart } from './support.mjs';

const PROJECT = 'demo-corvelle';
const API_KEY = 'demo-api-key';
const CLIENT_ID = 'corvelle-local-client';

/**
 * Signs in to the emulator with a provider credential, as the identity SDK's
 * signInWithCredential does: accounts:signInWithIdp with the credential in a
 * form-encoded postBody.
 * @param {string} emulator
 * @param {Record<string, string>} postBody
 */
async function signInWithIdp(emulator, postBody) {
  const body = Object.entries(postBody).map(([key, value]) => `&${encodeURIComponent(key)}=${encodeURIComponent(value)}`).join('');
  const response = await fetch(`${emulator}/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp?key=${API_KEY}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ requestUri: 'http://localhost', returnSecureToken: true, postBody: body }),
  });
  return { status: response.status, json: await response.json() };
}

/** The href of a stand-in page's one link. @param {string} html */
function linkOf(html) {
  const href = /<a\b[^>]*\shref="([^"]*)"/.exec(html)?.[1];
  assert.ok(href, html);
  return href.replaceAll('&quot;', '"').replaceAll('&lt;', '<').replaceAll('&gt;', '>').replaceAll('&#39;', "'").replaceAll('&amp;', '&');
}

describe('stand-in credentials signed in at the Auth emulator', { skip: missingEmulator, timeout: 120_000 }, () => {
  /** @type {string} */
  let emulator;
  /** @type {{url: string, close: () => Promise<void>}} */
  let backend;
  /** @type {ReturnType<typeof runStart>} */
  let run;

  before(async () => {
    run = runStart(['--port', String(await freePort())]);
    const line = await run.ready;
    emulator = /** @type {string} */ (LISTENING.exec(String(line))?.[1]);
    assert.ok(emulator, `listening line: ${line}\n${run.output().stderr}`);
    // The back end's own packages, next door; this package keeps the emulator's apart.
    const { startServer } = await import('../../server.mjs');
    backend = await startServer({ port: 0, authEmulator: { url: emulator, projectId: PROJECT } });
  });

  after(async () => {
    await backend?.close();
    run?.child.kill('SIGTERM');
    await run?.exited;
  });

  /**
   * The emulator's ID token must open the back end's account routes.
   * @param {string} idToken
   */
  async function backendAccepts(idToken) {
    const answer = await fetch(`${backend.url}/api/pets`, { headers: { Authorization: `Bearer ${idToken}` } });
    assert.equal(answer.status, 200, await answer.clone().text());
    assert.deepEqual(await answer.json(), { pets: [] });
  }

  test('Google: authorization, consent, token exchange, then the ID and access tokens', async () => {
    const verifier = randomBytes(32).toString('base64url');
    const redirectUri = 'http://127.0.0.1:45678/oauth/google/callback';
    const query = new URLSearchParams({
      client_id: CLIENT_ID,
      redirect_uri: redirectUri,
      response_type: 'code',
      scope: 'openid email profile',
      code_challenge: createHash('sha256').update(verifier).digest('base64url'),
      code_challenge_method: 'S256',
      state: 'state-token',
      prompt: 'select_account',
    });
    const page = await (await fetch(`${backend.url}/stand-in/google/authorize?${query}`)).text();
    const consent = await fetch(new URL(linkOf(page), backend.url), { redirect: 'manual' });
    const code = new URL(consent.headers.get('location') ?? '').searchParams.get('code') ?? '';
    const tokens = await (await fetch(`${backend.url}/stand-in/google/token`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({
        code, client_id: CLIENT_ID, client_secret: 'corvelle-local-secret', redirect_uri: redirectUri,
        grant_type: 'authorization_code', code_verifier: verifier,
      }),
    })).json();

    const credential = { id_token: tokens.id_token, access_token: tokens.access_token, providerId: 'google.com' };
    const first = await signInWithIdp(emulator, credential);
    assert.equal(first.status, 200, JSON.stringify(first.json));
    assert.equal(first.json.providerId, 'google.com');
    assert.equal(first.json.email, 'robin.tester.google@example.com');
    assert.equal(first.json.emailVerified, true);
    assert.equal(first.json.displayName, 'Robin Tester');
    assert.equal(first.json.isNewUser, true);
    await backendAccepts(first.json.idToken);

    const again = await signInWithIdp(emulator, credential);
    assert.equal(again.json.localId, first.json.localId, 'the same test user, the same account');
    assert.notEqual(again.json.isNewUser, true);
  });

  test('Apple: the start page\'s ID token with the raw nonce, and the user text', async () => {
    const rawNonce = randomBytes(32).toString('base64url');
    const query = new URLSearchParams({
      loopback_port: '45679',
      state: 'state-token',
      hashed_nonce: createHash('sha256').update(rawNonce).digest('hex'),
      language: 'en',
    });
    const page = await (await fetch(`${backend.url}/api/auth/apple/start?${query}`)).text();
    const callback = new URL(linkOf(page));
    const signedIn = await signInWithIdp(emulator, {
      id_token: callback.searchParams.get('id_token') ?? '',
      providerId: 'apple.com',
      nonce: rawNonce,
    });
    assert.equal(signedIn.status, 200, JSON.stringify(signedIn.json));
    assert.equal(signedIn.json.providerId, 'apple.com');
    assert.equal(signedIn.json.email, 'robin.tester.apple@example.com');
    assert.equal(signedIn.json.displayName, undefined, 'the name comes with `user` only');
    assert.equal(JSON.parse(callback.searchParams.get('user') ?? '').name.firstName, 'Robin');
    await backendAccepts(signedIn.json.idToken);
  });

  test('Facebook: the start page\'s access token', async () => {
    const page = await (await fetch(`${backend.url}/api/auth/facebook/start?loopback_port=45680&state=state-token&language=en`)).text();
    const callback = new URL(linkOf(page));
    const signedIn = await signInWithIdp(emulator, {
      access_token: callback.searchParams.get('access_token') ?? '',
      providerId: 'facebook.com',
    });
    assert.equal(signedIn.status, 200, JSON.stringify(signedIn.json));
    assert.equal(signedIn.json.providerId, 'facebook.com');
    assert.equal(signedIn.json.email, 'robin.tester.facebook@example.com');
    assert.equal(signedIn.json.displayName, 'Robin Tester');
    await backendAccepts(signedIn.json.idToken);
  });

  test('the back end refuses an emulator token once its account is deleted', async () => {
    const page = await (await fetch(`${backend.url}/api/auth/facebook/start?loopback_port=45680&state=s`)).text();
    const accessToken = new URL(linkOf(page)).searchParams.get('access_token') ?? '';
    const { json } = await signInWithIdp(emulator, { access_token: accessToken, providerId: 'facebook.com' });
    const headers = { Authorization: `Bearer ${json.idToken}` };
    const deleted = await fetch(`${backend.url}/api/auth/me`, { method: 'DELETE', headers });
    assert.deepEqual(await deleted.json(), { deleted: true });
    assert.deepEqual(await (await fetch(`${backend.url}/api/pets`, { headers })).json(), { error: { message: 'token-revoked' } });
  });
});
