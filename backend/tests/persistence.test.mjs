import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { startServer } from '../server.mjs';
import { SECRET, call, issueToken, putPets, temporaryFolder } from './support.mjs';

/** @param {string} dataFile */
const start = (dataFile) => startServer({ port: 0, testMode: true, tokenSecret: SECRET, dataFile });

describe('data file', () => {
  test('keeps pets and ended sessions across a restart', async () => {
    const folder = await temporaryFolder();
    const dataFile = join(folder, 'data.json');

    const first = await start(dataFile);
    const stored = await putPets(first.url, 'keeper', [{ serverId: 'p1', name: 'Mochi' }, { serverId: 'p2' }]);
    await putPets(first.url, 'leaver', [{ serverId: 'p3' }]);
    const leaverToken = await issueToken(first.url, 'leaver');
    assert.equal((await call(`${first.url}/api/auth/me`, { method: 'DELETE', token: leaverToken })).status, 200);
    await first.close();

    assert.deepEqual(await readdir(folder), ['data.json'], 'no temporary file is left behind');
    assert.equal(JSON.parse(await readFile(dataFile, 'utf8')).version, 1);

    const second = await start(dataFile);
    try {
      const kept = await call(`${second.url}/api/pets`, { token: await issueToken(second.url, 'keeper') });
      assert.deepEqual(kept.json.pets, stored);
      const old = await call(`${second.url}/api/pets`, { token: leaverToken });
      assert.deepEqual(old.json, { error: { message: 'token-revoked' } });
      const fresh = await call(`${second.url}/api/pets`, { token: await issueToken(second.url, 'leaver') });
      assert.deepEqual(fresh.json, { pets: [] });
    } finally {
      await second.close();
    }
  });

  test('that is missing starts an empty store and is created on the first change', async () => {
    const folder = await temporaryFolder();
    const dataFile = join(folder, 'new.json');
    const server = await start(dataFile);
    try {
      assert.deepEqual(await readdir(folder), []);
      await putPets(server.url, 'u1', [{ serverId: 'p1' }]);
      const saved = JSON.parse(await readFile(dataFile, 'utf8'));
      assert.deepEqual(saved.accounts.u1.pets.map((/** @type {any} */ p) => p.serverId), ['p1']);
    } finally {
      await server.close();
    }
  });

  test('that cannot be read as our data stops the start and is left untouched', async () => {
    const folder = await temporaryFolder();
    const contents = [
      '{"version": 1, "accounts": {',
      '[]',
      '{"version": 2, "accounts": {}, "revokedAt": {}}',
      '{"version": 1, "accounts": {"u1": {"pets": [{"name": "no id"}]}}, "revokedAt": {}}',
      '{"version": 1, "accounts": {"a/b": {"pets": []}}, "revokedAt": {}}',
      '{"version": 1, "accounts": {}, "revokedAt": {"u1": "yesterday"}}',
    ];
    for (const [index, text] of contents.entries()) {
      const dataFile = join(folder, `bad-${index}.json`);
      await writeFile(dataFile, text);
      await assert.rejects(start(dataFile), text);
      assert.equal(await readFile(dataFile, 'utf8'), text);
    }
  });

  test('a change that cannot be saved is answered as a failure and logged without headers', async (t) => {
    const logged = t.mock.method(console, 'error', () => {});
    const folder = await temporaryFolder();
    const dataFile = join(folder, 'gone', 'data.json');
    await mkdir(join(folder, 'gone'));
    const server = await start(dataFile);
    try {
      await rm(join(folder, 'gone'), { recursive: true });
      const answer = await call(`${server.url}/__test/accounts/u1/pets`, { method: 'PUT', body: { pets: [] } });
      assert.equal(answer.status, 500);
      assert.deepEqual(answer.json, { error: { message: 'Internal Server Error' } });
      assert.equal(logged.mock.callCount(), 1);
      assert.equal(logged.mock.calls[0].arguments[0], '[backend] PUT /__test/accounts/u1/pets failed:');
    } finally {
      await server.close();
    }
  });
});
