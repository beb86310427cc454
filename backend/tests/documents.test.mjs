import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { addOverride, call, issueToken, putPets, startTestServer } from './support.mjs';

const { url } = await startTestServer();
const pets = `${url}/api/pets`;

describe('entity tags on the pet list', () => {
  test('a strong tag that answers 304 with no body while the list is unchanged', async () => {
    const token = await issueToken(url, 'tags');
    await putPets(url, 'tags', [{ serverId: 'p1', name: 'Mochi' }]);

    const first = await call(pets, { token });
    assert.equal(first.status, 200);
    const tag = first.headers.get('etag') ?? '';
    assert.match(tag, /^"[^"]+"$/, 'a strong, quoted tag');

    const cases = [
      { ifNoneMatch: tag, status: 304 },
      { ifNoneMatch: `"something-else", W/${tag}`, status: 304 },
      { ifNoneMatch: '*', status: 304 },
      { ifNoneMatch: '"something-else"', status: 200 },
    ];
    for (const { ifNoneMatch, status } of cases) {
      const answer = await call(pets, { token, headers: { 'If-None-Match': ifNoneMatch } });
      assert.equal(answer.status, status, ifNoneMatch);
      assert.equal(answer.headers.get('etag'), tag, ifNoneMatch);
      if (status === 304) assert.equal(answer.text, '', ifNoneMatch);
      else assert.deepEqual(answer.json, first.json, ifNoneMatch);
    }
  });

  test('a change of the list changes the tag, and the old tag gets the new list', async () => {
    const token = await issueToken(url, 'changes');
    const before = await call(pets, { token });
    await putPets(url, 'changes', [{ serverId: 'p9', name: 'Kuro' }]);

    const after = await call(pets, { token, headers: { 'If-None-Match': before.headers.get('etag') ?? '' } });
    assert.equal(after.status, 200);
    assert.notEqual(after.headers.get('etag'), before.headers.get('etag'));
    assert.deepEqual(after.json.pets.map((/** @type {any} */ p) => p.serverId), ['p9']);
  });

  test('a matching tag without a token is refused, not confirmed', async () => {
    const token = await issueToken(url, 'private');
    const tag = (await call(pets, { token })).headers.get('etag') ?? '';
    const answer = await call(pets, { headers: { 'If-None-Match': tag } });
    assert.equal(answer.status, 401);
  });
});

describe('forced document answers', () => {
  for (const status of [404, 406, 503]) {
    test(`a forced ${status} is answered the given number of times, then the route answers again`, async () => {
      const token = await issueToken(url, 'forced');
      await addOverride(url, { method: 'GET', path: '/api/pets', status, times: 2 });
      for (let i = 0; i < 2; i += 1) {
        const forced = await call(pets, { token });
        assert.equal(forced.status, status);
        assert.equal(typeof forced.json.error.message, 'string');
        assert.equal(forced.headers.get('etag'), null);
      }
      assert.equal((await call(pets, { token })).status, 200);
    });
  }

  test('an override for one method leaves the others alone', async () => {
    const token = await issueToken(url, 'methods');
    await addOverride(url, { method: 'DELETE', path: '/api/pets', status: 503 });
    assert.equal((await call(pets, { token })).status, 200);
  });

  test('a delay alone holds the answer back and then lets the route answer', async () => {
    const token = await issueToken(url, 'slow');
    const delayMs = 150;
    await addOverride(url, { path: '/api/pets', delayMs, times: 1 });
    const started = performance.now();
    const answer = await call(pets, { token });
    const elapsed = performance.now() - started;
    assert.equal(answer.status, 200);
    assert.deepEqual(answer.json, { pets: [] });
    assert.ok(elapsed >= delayMs - 5, `answered after ${elapsed} ms`);
  });
});
