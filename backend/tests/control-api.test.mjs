import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { addOverride, call, issueToken, putPets, startTestServer } from './support.mjs';

const plain = await startTestServer({ testMode: false });
const { url } = await startTestServer();

const PET_KEYS = [
  'serverId', 'name', 'species', 'breed', 'ageYears', 'sex', 'updatedAt', 'generationStatus',
  'source', 'companionId', 'residentId', 'moveInDate', 'displayImageUrl', 'homeDenImageUrl',
  'referenceImageUrls',
];

describe('without test mode', () => {
  test('the control API does not exist', async () => {
    const routes = [
      ['POST', '/__test/tokens', { uid: 'u1' }],
      ['POST', '/__test/revocations', { uid: 'u1' }],
      ['PUT', '/__test/accounts/u1/pets', { pets: [] }],
      ['POST', '/__test/overrides', { path: '/api/pets', status: 503 }],
      ['DELETE', '/__test/overrides/1', undefined],
      ['GET', '/__test/requests', undefined],
      ['DELETE', '/__test/requests', undefined],
      ['POST', '/__test/reset', undefined],
    ];
    for (const [method, path, body] of routes) {
      const answer = await call(`${plain.url}${path}`, { method: String(method), body });
      assert.equal(answer.status, 404, `${method} ${path}`);
      assert.deepEqual(answer.json, { error: { message: 'Not found', code: 'not_found' } });
    }
    assert.equal((await call(`${plain.url}/api/pets`)).status, 401, 'the account routes still answer');
  });
});

describe('received requests', () => {
  test('are recorded with headers and body, the bearer token redacted', async () => {
    await call(`${url}/__test/requests`, { method: 'DELETE' });
    const token = await issueToken(url, 'logged');
    await call(`${url}/api/pets?fresh=1`, {
      token,
      headers: { language: 'ja', 'X-Client-Capabilities': 'playback-manifest-v1', 'X-Platform': 'linux' },
    });
    await call(`${url}/api/diagnostics/batch`, { method: 'POST', token, body: { events: [{ id: 'e1' }] } });

    const { requests } = (await call(`${url}/__test/requests`)).json;
    assert.deepEqual(requests.map((/** @type {any} */ r) => `${r.method} ${r.path}`), [
      'GET /api/pets',
      'POST /api/diagnostics/batch',
    ], 'control API calls are not recorded');
    const [list, batch] = requests;
    assert.deepEqual(list.query, { fresh: '1' });
    assert.equal(list.headers.language, 'ja');
    assert.equal(list.headers['x-client-capabilities'], 'playback-manifest-v1');
    assert.equal(list.headers.authorization, 'Bearer <redacted>');
    assert.deepEqual(batch.body, { events: [{ id: 'e1' }] });
    assert.equal(JSON.stringify(requests).includes(token), false, 'the token appears nowhere');
    assert.equal(JSON.stringify(requests).includes(token.split('.')[2]), false, 'nor its signature');
  });

  test('can be filtered by path and cleared', async () => {
    const token = await issueToken(url, 'logged');
    await call(`${url}/api/pets`, { token });
    await call(`${url}/api/auth/me`, { method: 'DELETE', token });

    const filtered = (await call(`${url}/__test/requests?path=/api/auth/me`)).json.requests;
    assert.ok(filtered.length >= 1);
    assert.ok(filtered.every((/** @type {any} */ r) => r.path === '/api/auth/me'));

    assert.equal((await call(`${url}/__test/requests`, { method: 'DELETE' })).status, 200);
    assert.deepEqual((await call(`${url}/__test/requests`)).json, { requests: [] });
  });
});

describe('pets of an account', () => {
  test('are stored in their order with all fifteen keys, values kept as given', async () => {
    const stored = await putPets(url, 'owner', [
      { serverId: 'p2', name: 'Tofu', species: ' cat ', sex: 'female', ageYears: 3, referenceImageUrls: ['a', ' '] },
      { serverId: 'p1', name: 'Mochi', source: 'adopted', companionId: 'c1', updatedAt: '2026-01-02T03:04:05.000Z' },
    ]);
    const listed = (await call(`${url}/api/pets`, { token: await issueToken(url, 'owner') })).json.pets;
    assert.deepEqual(listed, stored);
    for (const pet of listed) assert.deepEqual(Object.keys(pet), PET_KEYS);
    assert.deepEqual(listed.map((/** @type {any} */ p) => p.serverId), ['p2', 'p1']);
    assert.equal(listed[0].species, ' cat ');
    assert.equal(listed[0].sex, 'female');
    assert.deepEqual(listed[0].referenceImageUrls, ['a', ' ']);
    assert.equal(listed[0].source, 'user');
    assert.equal(listed[0].companionId, null);
    assert.ok(!Number.isNaN(Date.parse(listed[0].updatedAt)), 'a missing updatedAt is stamped');
    assert.equal(listed[1].updatedAt, '2026-01-02T03:04:05.000Z');
  });

  test('with a wrong key or type are refused with the place of each fault', async () => {
    const cases = [
      { pets: [{ name: 'no id' }], path: ['pets', 0, 'serverId'] },
      { pets: [{ serverId: '' }], path: ['pets', 0, 'serverId'] },
      { pets: [{ serverId: 'p1' }, { serverId: 'p2', ageYears: '3' }], path: ['pets', 1, 'ageYears'] },
      { pets: [{ serverId: 'p1', referenceImageUrls: [1] }], path: ['pets', 0, 'referenceImageUrls'] },
      { pets: [{ serverId: 'p1', colour: 'black' }], path: ['pets', 0, 'colour'] },
      { pets: ['p1'], path: ['pets', 0] },
    ];
    await putPets(url, 'careful', [{ serverId: 'kept' }]);
    for (const { pets, path } of cases) {
      const answer = await call(`${url}/__test/accounts/careful/pets`, { method: 'PUT', body: { pets } });
      assert.equal(answer.status, 400, JSON.stringify(pets));
      assert.deepEqual(answer.json.error.issues.map((/** @type {any} */ i) => i.path), [path]);
    }
    const listed = (await call(`${url}/api/pets`, { token: await issueToken(url, 'careful') })).json.pets;
    assert.deepEqual(listed.map((/** @type {any} */ p) => p.serverId), ['kept'], 'a refused list changes nothing');
  });
});

describe('forced answers', () => {
  test('one without a count lasts until it is removed, and only that one goes', async () => {
    const media = '/media/companions/0440456d-7e77-4441-8afb-9d45a9bcc141/05-idle.mp4';
    const refused = await addOverride(url, { method: 'GET', path: media, status: 403 });
    const other = await addOverride(url, { method: 'GET', path: '/api/campaign-banner', status: 503 });
    for (let i = 0; i < 3; i += 1) {
      assert.equal((await call(`${url}${media}`)).status, 403);
    }

    const removed = await call(`${url}/__test/overrides/${refused}`, { method: 'DELETE' });
    assert.deepEqual(removed.json, { removed: true });
    assert.equal((await call(`${url}${media}`)).status, 200);
    assert.equal((await call(`${url}/api/campaign-banner`)).status, 503, 'the other one stays');
    const again = await call(`${url}/__test/overrides/${refused}`, { method: 'DELETE' });
    assert.equal(again.status, 404);
    await call(`${url}/__test/overrides/${other}`, { method: 'DELETE' });
  });
});

describe('a trickled answer', () => {
  test('sends its head at once and its body a byte at a time', async () => {
    const media = '/media/companions/0440456d-7e77-4441-8afb-9d45a9bcc141/05-idle.mp4';
    const id = await addOverride(url, { method: 'GET', path: media, trickle: true });
    const aborted = new AbortController();
    const answer = await fetch(`${url}${media}`, { signal: aborted.signal });
    assert.equal(answer.status, 200);
    assert.equal(answer.headers.get('content-length'), String(1024 * 1024));
    const reader = /** @type {ReadableStreamDefaultReader<Uint8Array>} */ (answer.body?.getReader());
    const first = await reader.read();
    assert.equal(first.value?.length, 1, 'one byte, not the body');
    aborted.abort();
    await call(`${url}/__test/overrides/${id}`, { method: 'DELETE' });
  });
});

describe('reset', () => {
  test('clears pets, revocations, overrides and the request log', async () => {
    await putPets(url, 'resetme', [{ serverId: 'p1' }]);
    const revoked = await issueToken(url, 'resetme');
    await call(`${url}/__test/revocations`, { method: 'POST', body: { uid: 'resetme' } });
    await addOverride(url, { path: '/api/pets', status: 503 });

    assert.deepEqual((await call(`${url}/__test/reset`, { method: 'POST' })).json, { reset: true });

    const answer = await call(`${url}/api/pets`, { token: revoked });
    assert.equal(answer.status, 200);
    assert.deepEqual(answer.json, { pets: [] });
    const { requests } = (await call(`${url}/__test/requests`)).json;
    assert.deepEqual(requests.map((/** @type {any} */ r) => r.path), ['/api/pets']);
  });
});
