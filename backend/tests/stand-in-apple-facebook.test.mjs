import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { decodeJwt } from '../lib/auth/jwt.mjs';
import { call, startTestServer } from './support.mjs';
import { linksOf } from './stand-in-support.mjs';

const { url } = await startTestServer();

/** The one link of a start page, as the browser would follow it. @param {string} path @param {Record<string, string>} query */
async function callbackOf(path, query) {
  const page = await call(`${url}${path}?${new URLSearchParams(query)}`);
  assert.equal(page.status, 200, page.text);
  assert.match(page.headers.get('content-type') ?? '', /^text\/html; charset=utf-8/);
  assert.match(page.text, /<title>Sign in as a test user<\/title>/);
  assert.doesNotMatch(page.text, /<script/i);
  const links = linksOf(page.text);
  assert.equal(links.length, 1);
  return { page: page.text, callback: new URL(links[0]) };
}

describe('Apple start page', () => {
  test('links to the loopback callback with the state, an ID token carrying the hashed nonce, and the user', async () => {
    const rawNonce = randomBytes(32).toString('base64url');
    const hashedNonce = createHash('sha256').update(rawNonce).digest('hex');
    const state = 'st "quoted" <tag> & ü+%';
    const { page, callback } = await callbackOf('/api/auth/apple/start', { loopback_port: '51234', state, hashed_nonce: hashedNonce, language: 'ja' });

    assert.match(page, /robin\.tester\.apple@example\.com/);
    assert.equal(`${callback.origin}${callback.pathname}`, 'http://127.0.0.1:51234/apple_callback');
    assert.deepEqual([...callback.searchParams.keys()], ['state', 'id_token', 'user']);
    assert.equal(callback.searchParams.get('state'), state);

    const token = decodeJwt(callback.searchParams.get('id_token') ?? '');
    assert.ok(token);
    assert.equal(token.header.alg, 'none');
    // What the identity service checks of an Apple credential: the token's nonce is the SHA-256 of the raw nonce.
    assert.equal(token.claims.nonce, createHash('sha256').update(rawNonce).digest('hex'));
    assert.equal(token.claims.iss, 'https://appleid.apple.com');
    assert.equal(typeof token.claims.sub, 'string');
    assert.equal(token.claims.email, 'robin.tester.apple@example.com');
    assert.equal(token.claims.name, undefined, 'Apple puts no name in the token');

    const user = JSON.parse(callback.searchParams.get('user') ?? '');
    assert.deepEqual(user.name, { firstName: 'Robin', lastName: 'Tester' });
  });

  /** @type {{name: string, query: Record<string, string>, reason: RegExp}[]} */
  const refusals = [
    { name: 'no loopback port', query: { state: 's', hashed_nonce: 'a'.repeat(64) }, reason: /loopback_port/ },
    { name: 'a port of 0', query: { loopback_port: '0', state: 's', hashed_nonce: 'a'.repeat(64) }, reason: /loopback_port/ },
    { name: 'a port above 65535', query: { loopback_port: '65536', state: 's', hashed_nonce: 'a'.repeat(64) }, reason: /loopback_port/ },
    { name: 'a port with a host in it', query: { loopback_port: '80@attacker.example', state: 's', hashed_nonce: 'a'.repeat(64) }, reason: /loopback_port/ },
    { name: 'no state', query: { loopback_port: '5000', hashed_nonce: 'a'.repeat(64) }, reason: /state/ },
    { name: 'no hashed nonce', query: { loopback_port: '5000', state: 's' }, reason: /hashed_nonce/ },
    { name: 'an upper-case hashed nonce', query: { loopback_port: '5000', state: 's', hashed_nonce: 'A'.repeat(64) }, reason: /hashed_nonce/ },
    { name: 'a raw nonce instead of its hash', query: { loopback_port: '5000', state: 's', hashed_nonce: randomBytes(32).toString('base64url') }, reason: /hashed_nonce/ },
  ];
  for (const { name, query, reason } of refusals) {
    test(`${name} is refused with a page and no link`, async () => {
      const page = await call(`${url}/api/auth/apple/start?${new URLSearchParams(query)}`);
      assert.equal(page.status, 400);
      assert.match(page.text, reason);
      assert.deepEqual(linksOf(page.text), []);
    });
  }
});

describe('Facebook start page', () => {
  test('links to the loopback callback with the state and an access token', async () => {
    const { page, callback } = await callbackOf('/api/auth/facebook/start', { loopback_port: '40123', state: 'state-token', language: 'en' });
    assert.match(page, /robin\.tester\.facebook@example\.com/);
    assert.equal(`${callback.origin}${callback.pathname}`, 'http://127.0.0.1:40123/facebook_callback');
    assert.deepEqual([...callback.searchParams.keys()], ['state', 'access_token']);
    assert.equal(callback.searchParams.get('state'), 'state-token');
    const token = decodeJwt(callback.searchParams.get('access_token') ?? '');
    assert.ok(token);
    assert.equal(typeof token.claims.sub, 'string');
    assert.equal(token.claims.email, 'robin.tester.facebook@example.com');
  });

  test('a start without a loopback port or state is refused with a page and no link', async () => {
    /** @type {Record<string, string>[]} */
    const queries = [{ state: 's' }, { loopback_port: '5000' }, { loopback_port: 'x', state: 's' }];
    for (const query of queries) {
      const page = await call(`${url}/api/auth/facebook/start?${new URLSearchParams(query)}`);
      assert.equal(page.status, 400, JSON.stringify(query));
      assert.deepEqual(linksOf(page.text), [], JSON.stringify(query));
    }
  });

  test('values echoed into the page are escaped', async () => {
    const state = '"><script>alert(1)</script><a href="x';
    const { page, callback } = await callbackOf('/api/auth/facebook/start', { loopback_port: '40123', state });
    assert.doesNotMatch(page, /<script/i);
    assert.equal(callback.searchParams.get('state'), state);
  });
});
