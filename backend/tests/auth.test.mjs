import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { signToken } from '../lib/auth/token-format.mjs';
import { verifyToken } from '../lib/auth/verify-token.mjs';
import { SECRET, call, issueToken, putPets, startTestServer } from './support.mjs';

const HOUR = 3_600_000;

const { url } = await startTestServer();

describe('401 refusals', () => {
  const now = Date.now();
  const claims = { uid: 'u1', iat: now, exp: now + HOUR };
  const valid = signToken(claims, SECRET);
  const [version, , signature] = valid.split('.');
  const forgedPayload = Buffer.from(JSON.stringify({ ...claims, uid: 'someone-else' })).toString('base64url');

  const cases = [
    { name: 'no Authorization header', headers: {}, refusal: 'missing-token' },
    { name: 'a bearer scheme without a token', headers: { Authorization: 'Bearer   ' }, refusal: 'missing-token' },
    { name: 'another scheme', headers: { Authorization: 'Basic dTE6cHc=' }, refusal: 'invalid-token' },
    { name: 'text that is not a token', headers: { Authorization: 'Bearer not-a-token' }, refusal: 'invalid-token' },
    { name: 'a token signed with another secret', token: signToken(claims, 'other-secret'), refusal: 'invalid-token' },
    { name: 'claims changed after signing', token: `${version}.${forgedPayload}.${signature}`, refusal: 'invalid-token' },
    { name: 'a token of another format version', token: `v2${valid.slice(2)}`, refusal: 'invalid-token' },
    { name: 'signed claims without a uid', token: signToken(/** @type {any} */ ({ iat: now, exp: now + HOUR }), SECRET), refusal: 'invalid-token' },
    { name: 'signed claims with a uid of the wrong form', token: signToken({ ...claims, uid: '../u1' }, SECRET), refusal: 'invalid-token' },
    { name: 'signed claims with a text expiry', token: signToken(/** @type {any} */ ({ ...claims, exp: 'never' }), SECRET), refusal: 'invalid-token' },
    { name: 'an expired token', token: signToken({ ...claims, exp: now - 1000 }, SECRET), refusal: 'token-expired' },
  ];

  for (const { name, headers, token, refusal } of cases) {
    test(`${name} is refused with "${refusal}" on both account routes`, async () => {
      for (const [method, path] of [['GET', '/api/pets'], ['DELETE', '/api/auth/me']]) {
        const answer = await call(`${url}${path}`, { method, token, headers });
        assert.equal(answer.status, 401, `${method} ${path}`);
        assert.deepEqual(answer.json, { error: { message: refusal } }, `${method} ${path}`);
      }
    });
  }

  test('a token from the control API is accepted, and one issued already expired is not', async () => {
    assert.equal((await call(`${url}/api/pets`, { token: await issueToken(url, 'fresh') })).status, 200);
    const expired = await call(`${url}/api/pets`, { token: await issueToken(url, 'fresh', -1) });
    assert.deepEqual(expired.json, { error: { message: 'token-expired' } });
  });

  test('revoking a uid refuses its earlier tokens, even expired ones, but not later ones or other accounts', async () => {
    const before = await issueToken(url, 'revokee');
    const expiredBefore = await issueToken(url, 'revokee', -60);
    const bystander = await issueToken(url, 'bystander');
    assert.equal((await call(`${url}/__test/revocations`, { method: 'POST', body: { uid: 'revokee' } })).status, 200);

    for (const token of [before, expiredBefore]) {
      assert.deepEqual((await call(`${url}/api/pets`, { token })).json, { error: { message: 'token-revoked' } });
    }
    assert.equal((await call(`${url}/api/pets`, { token: bystander })).status, 200);
    assert.equal((await call(`${url}/api/pets`, { token: await issueToken(url, 'revokee') })).status, 200);
  });
});

describe('account deletion', () => {
  test('deletes the account\'s pets, ends its sessions and leaves other accounts alone', async () => {
    await putPets(url, 'leaver', [{ serverId: 'p1', name: 'Mochi' }]);
    await putPets(url, 'stayer', [{ serverId: 'p2', name: 'Tofu' }]);
    const leaver = await issueToken(url, 'leaver');
    const stayer = await issueToken(url, 'stayer');

    const answer = await call(`${url}/api/auth/me`, { method: 'DELETE', token: leaver });
    assert.equal(answer.status, 200);
    assert.deepEqual(answer.json, { deleted: true });

    assert.deepEqual((await call(`${url}/api/pets`, { token: leaver })).json, { error: { message: 'token-revoked' } });
    assert.deepEqual((await call(`${url}/api/pets`, { token: await issueToken(url, 'leaver') })).json, { pets: [] });
    const kept = await call(`${url}/api/pets`, { token: stayer });
    assert.deepEqual(kept.json.pets.map((/** @type {any} */ p) => p.serverId), ['p2']);
  });
});

describe('verifyToken boundaries', () => {
  const at = 1_800_000_000_000;
  const context = (/** @type {number | undefined} */ revokedAt) => ({ secret: SECRET, revokedAt: () => revokedAt, now: at });

  const cases = [
    { name: 'expiring exactly now', claims: { uid: 'u', iat: at - 10, exp: at }, revokedAt: undefined, verdict: { ok: false, refusal: 'token-expired' } },
    { name: 'expiring a millisecond from now', claims: { uid: 'u', iat: at - 10, exp: at + 1 }, revokedAt: undefined, verdict: { ok: true, uid: 'u' } },
    { name: 'issued in the millisecond of the revocation', claims: { uid: 'u', iat: at - 5, exp: at + HOUR }, revokedAt: at - 5, verdict: { ok: false, refusal: 'token-revoked' } },
    { name: 'issued a millisecond after the revocation', claims: { uid: 'u', iat: at - 4, exp: at + HOUR }, revokedAt: at - 5, verdict: { ok: true, uid: 'u' } },
  ];
  for (const { name, claims, revokedAt, verdict } of cases) {
    test(`a token ${name}`, () => {
      assert.deepEqual(verifyToken(signToken(claims, SECRET), context(revokedAt)), verdict);
    });
  }
});
