import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { signToken } from '../lib/auth/token-format.mjs';
import { verifyToken } from '../lib/auth/verify-token.mjs';
import { parseCliOptions } from '../lib/cli-options.mjs';
import { SECRET, call, emulatorToken, issueToken, startTestServer } from './support.mjs';

const PROJECT = 'demo-corvelle';
const EMULATOR = { url: 'http://127.0.0.1:9099', projectId: PROJECT };
const UID = 'emulatorUid0123456789abcdefgh';

/** @param {unknown} value */
const segment = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');

describe('verifying Auth emulator ID tokens', () => {
  const now = 1_800_000_000_000;
  const context = { emulatorProject: PROJECT, revokedAt: () => undefined, now };
  const valid = emulatorToken(PROJECT, { uid: UID, issuedAt: now - 60_000 });
  const [, payload] = valid.split('.');
  const refused = { ok: false, refusal: 'invalid-token' };

  const cases = [
    { name: 'a token as the emulator issues it', token: valid, verdict: { ok: true, uid: UID } },
    { name: 'a token without user_id', token: emulatorToken(PROJECT, { uid: UID, issuedAt: now, claims: { user_id: undefined } }), verdict: { ok: true, uid: UID } },
    { name: 'an expired token', token: emulatorToken(PROJECT, { issuedAt: now - 7200_000 }), verdict: { ok: false, refusal: 'token-expired' } },
    { name: 'a token expiring this very second', token: emulatorToken(PROJECT, { issuedAt: now - 3600_000 }), verdict: { ok: false, refusal: 'token-expired' } },
    { name: 'a token of another project (audience)', token: emulatorToken(PROJECT, { issuedAt: now, claims: { aud: 'demo-other' } }), verdict: refused },
    { name: 'a token of another issuer', token: emulatorToken(PROJECT, { issuedAt: now, claims: { iss: 'https://securetoken.google.com/demo-other' } }), verdict: refused },
    { name: 'a provider token, not the service\'s', token: emulatorToken(PROJECT, { issuedAt: now, claims: { iss: 'https://accounts.google.com' } }), verdict: refused },
    { name: 'an RS256 header with a signature', token: `${segment({ alg: 'RS256', kid: 'k1' })}.${payload}.c2lnbmF0dXJl`, verdict: refused },
    { name: 'an HS256 header with a signature', token: `${segment({ alg: 'HS256', typ: 'JWT' })}.${payload}.c2lnbmF0dXJl`, verdict: refused },
    { name: 'an RS256 header with the signature stripped', token: `${segment({ alg: 'RS256' })}.${payload}.`, verdict: refused },
    { name: 'a header without alg', token: `${segment({ typ: 'JWT' })}.${payload}.`, verdict: refused },
    { name: 'alg none with a signature part', token: `${valid}c2lnbmF0dXJl`, verdict: refused },
    { name: 'user_id naming another account', token: emulatorToken(PROJECT, { uid: UID, issuedAt: now, claims: { user_id: 'someoneElse' } }), verdict: refused },
    { name: 'no subject', token: emulatorToken(PROJECT, { issuedAt: now, claims: { sub: undefined } }), verdict: refused },
    { name: 'a subject that is not a uid', token: emulatorToken(PROJECT, { uid: '../etc', issuedAt: now }), verdict: refused },
    { name: 'an expiry in text', token: emulatorToken(PROJECT, { issuedAt: now, claims: { exp: 'never' } }), verdict: refused },
    { name: 'no issue time', token: emulatorToken(PROJECT, { issuedAt: now, claims: { iat: undefined } }), verdict: refused },
    { name: 'claims that are not JSON', token: `${segment({ alg: 'none' })}.bm90IGpzb24.`, verdict: refused },
    { name: 'two parts only', token: `${segment({ alg: 'none' })}.${payload}`, verdict: refused },
    { name: 'our own test token, not accepted in this context', token: signToken({ uid: UID, iat: now, exp: now + 60_000 }, SECRET), verdict: refused },
  ];
  for (const { name, token, verdict } of cases) {
    test(name, () => assert.deepEqual(verifyToken(token, context), verdict));
  }

  test('an emulator token is refused where no emulator project is configured', () => {
    assert.deepEqual(verifyToken(valid, { secret: SECRET, revokedAt: () => undefined, now }), refused);
  });

  test('revocation refuses tokens issued in or before the second it happened in', () => {
    const revokedAt = now + 400; // 0.4 s into a second
    const issued = (/** @type {number} */ at) => emulatorToken(PROJECT, { uid: UID, issuedAt: at });
    const verdictOf = (/** @type {string} */ token) => verifyToken(token, { ...context, now: now + 5000, revokedAt: () => revokedAt });
    assert.deepEqual(verdictOf(issued(now - 1000)), { ok: false, refusal: 'token-revoked' });
    assert.deepEqual(verdictOf(issued(now + 900)), { ok: false, refusal: 'token-revoked' }, 'same second: it may predate the revocation');
    assert.deepEqual(verdictOf(issued(now + 1000)), { ok: true, uid: UID });
    assert.deepEqual(verdictOf(emulatorToken(PROJECT, { uid: UID, issuedAt: now - 7200_000 })), { ok: false, refusal: 'token-revoked' }, 'revocation before expiry');
  });
});

describe('a server with the Auth emulator', () => {
  const emulatorOnly = startTestServer({ testMode: false, authEmulator: EMULATOR });
  const emulatorAndTest = startTestServer({ testMode: true, authEmulator: EMULATOR });

  test('accepts emulator tokens, and our test tokens only in test mode', async () => {
    const server = await emulatorOnly;
    const tested = await emulatorAndTest;
    const token = emulatorToken(PROJECT);
    for (const { url } of [server, tested]) {
      const answer = await call(`${url}/api/pets`, { token });
      assert.equal(answer.status, 200, url);
      assert.deepEqual(answer.json, { pets: [] });
    }
    const testToken = signToken({ uid: 'u1', iat: Date.now(), exp: Date.now() + 60_000 }, SECRET);
    assert.deepEqual((await call(`${server.url}/api/pets`, { token: testToken })).json, { error: { message: 'invalid-token' } });
    assert.equal((await call(`${tested.url}/api/pets`, { token: await issueToken(tested.url, 'u1') })).status, 200);
    const otherProject = emulatorToken('demo-elsewhere');
    assert.deepEqual((await call(`${server.url}/api/pets`, { token: otherProject })).json, { error: { message: 'invalid-token' } });
  });

  test('account deletion ends the emulator session that asked for it', async () => {
    const { url } = await emulatorOnly;
    const token = emulatorToken(PROJECT, { uid: 'leavingUid', issuedAt: Date.now() - 2000 });
    assert.deepEqual((await call(`${url}/api/auth/me`, { method: 'DELETE', token })).json, { deleted: true });
    assert.deepEqual((await call(`${url}/api/pets`, { token })).json, { error: { message: 'token-revoked' } });
  });
});

describe('--auth-emulator and --project', () => {
  test('are read together, as a loopback URL and a project id', () => {
    assert.deepEqual(
      parseCliOptions(['--auth-emulator', 'http://127.0.0.1:9099/', '--project', PROJECT]).authEmulator,
      { url: 'http://127.0.0.1:9099', projectId: PROJECT },
    );
    assert.equal(parseCliOptions(['--test']).authEmulator, undefined);
  });

  const refusals = [
    { args: ['--auth-emulator', 'http://127.0.0.1:9099'], error: /needs --project/ },
    { args: ['--project', PROJECT], error: /needs --auth-emulator/ },
    { args: ['--auth-emulator', 'ws://127.0.0.1:9099', '--project', PROJECT], error: /http URL/ },
    { args: ['--auth-emulator', '127.0.0.1:9099', '--project', PROJECT], error: /must be a URL/ },
    { args: ['--auth-emulator', 'http://192.168.1.20:9099', '--project', PROJECT], error: /loopback/ },
    { args: ['--auth-emulator', 'http://emulator.example:9099', '--project', PROJECT], error: /loopback/ },
    { args: ['--auth-emulator', 'http://127.0.0.1:9099', '--project', 'Demo Corvelle'], error: /project id/ },
  ];
  for (const { args, error } of refusals) {
    test(`refuse ${args.join(' ')}`, () => assert.throws(() => parseCliOptions(args), error));
  }

  test('from the command line: emulator tokens accepted, test tokens and the control API absent', { timeout: 120_000 }, async () => {
    const server = fileURLToPath(new URL('../server.mjs', import.meta.url));
    const child = spawn(process.execPath, [server, '--port', '0', '--auth-emulator', EMULATOR.url, '--project', PROJECT], {
      env: { ...process.env, ZORLAN_BACKEND_TOKEN_SECRET: SECRET },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    after(() => child.kill('SIGKILL'));
    const [line] = await once(createInterface({ input: child.stdout }), 'line');
    const base = /^backend listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(line)?.[1];
    assert.ok(base, line);

    assert.equal((await call(`${base}/api/pets`, { token: emulatorToken(PROJECT) })).status, 200);
    const testToken = signToken({ uid: 'u1', iat: Date.now(), exp: Date.now() + 60_000 }, SECRET);
    assert.equal((await call(`${base}/api/pets`, { token: testToken })).status, 401);
    assert.equal((await call(`${base}/__test/requests`)).status, 404);
    assert.equal((await fetch(`${base}/api/auth/facebook/start?loopback_port=5000&state=s`)).status, 200, 'stand-in pages exist');

    child.kill('SIGTERM');
    assert.deepEqual(await once(child, 'exit'), [0, null]);
  });
});
