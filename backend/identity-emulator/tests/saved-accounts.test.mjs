import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readdir, readFile, truncate, unlink, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { adoptIncomingExport, prepareSavedAccounts } from '../lib/saved-accounts.mjs';
import { missingEmulator, startOnFreePort, temporaryFolder } from './support.mjs';

const API_KEY = 'demo-api-key';

/** An export as the CLI writes it, with one account whose localId is `uid`. @param {string} folder @param {string} uid */
async function writeExport(folder, uid) {
  await mkdir(join(folder, 'auth_export'), { recursive: true });
  await writeFile(join(folder, 'firebase-export-metadata.json'), JSON.stringify({ version: '15.37.0', auth: { version: '15.37.0', path: 'auth_export' } }));
  await writeFile(join(folder, 'auth_export', 'accounts.json'), JSON.stringify({ kind: 'identitytoolkit#DownloadAccountResponse', users: [{ localId: uid }] }));
  await writeFile(join(folder, 'auth_export', 'config.json'), JSON.stringify({ signIn: { allowDuplicateEmails: false } }));
}

/** The localIds in an export's accounts file. @param {string} folder */
async function uidsIn(folder) {
  const { users } = JSON.parse(await readFile(join(folder, 'auth_export', 'accounts.json'), 'utf8'));
  return users.map((/** @type {{localId: string}} */ user) => user.localId);
}

function collector() {
  /** @type {string[]} */
  const messages = [];
  return { messages, report: (/** @type {string} */ message) => { messages.push(message); } };
}

describe('the saved accounts folder', () => {
  test('a first start imports nothing and exports beside where the saved export will be', async () => {
    const data = join(await temporaryFolder(), 'not-yet-there');
    const { messages, report } = collector();
    assert.deepEqual(await prepareSavedAccounts(data, report), { importFolder: undefined, uids: [], exportFolder: join(data, 'export.incoming') });
    assert.deepEqual(await readdir(data), []);
    assert.deepEqual(messages, []);
  });

  test('a complete export on exit replaces the saved one, and the next start imports it', async () => {
    const data = await temporaryFolder();
    await writeExport(join(data, 'export'), 'old-account');
    await writeExport(join(data, 'export.incoming'), 'new-account');
    assert.equal(await adoptIncomingExport(data, collector().report), true);
    assert.deepEqual(await readdir(data), ['export']);
    assert.deepEqual(await uidsIn(join(data, 'export')), ['new-account']);
    const options = await prepareSavedAccounts(data, collector().report);
    assert.equal(options.importFolder, join(data, 'export'));
    assert.deepEqual(options.uids, ['new-account'], 'the accounts the start waits for');
  });

  // What a stop cut short leaves of the CLI's export (it removes the target, then moves or
  // copies its own export there file by file).
  const cutShort = [
    ['an empty folder', async (/** @type {string} */ incoming) => mkdir(incoming)],
    ['the metadata file alone', async (/** @type {string} */ incoming) => {
      await writeExport(incoming, 'new-account');
      await unlink(join(incoming, 'auth_export', 'accounts.json'));
      await unlink(join(incoming, 'auth_export', 'config.json'));
    }],
    ['an empty metadata file', async (/** @type {string} */ incoming) => {
      await writeExport(incoming, 'new-account');
      await truncate(join(incoming, 'firebase-export-metadata.json'), 0);
    }],
    ['half of the accounts file', async (/** @type {string} */ incoming) => {
      await writeExport(incoming, 'new-account');
      await truncate(join(incoming, 'auth_export', 'accounts.json'), 40);
    }],
    ['no config file', async (/** @type {string} */ incoming) => {
      await writeExport(incoming, 'new-account');
      await unlink(join(incoming, 'auth_export', 'config.json'));
    }],
  ];
  for (const [name, leave] of cutShort) {
    test(`an export on exit cut short (${name}) is dropped and the saved accounts stay`, async () => {
      const data = await temporaryFolder();
      await writeExport(join(data, 'export'), 'old-account');
      await /** @type {(incoming: string) => Promise<void>} */ (leave)(join(data, 'export.incoming'));
      const { messages, report } = collector();
      const options = await prepareSavedAccounts(data, report);
      assert.equal(options.importFolder, join(data, 'export'));
      assert.deepEqual(await readdir(data), ['export']);
      assert.deepEqual(await uidsIn(join(data, 'export')), ['old-account']);
      assert.equal(messages.length, 1);
      assert.match(messages[0], /export on exit is incomplete/);
    });
  }

  test('a swap cut short between its two renames finds the saved export again', async () => {
    const data = await temporaryFolder();
    await writeExport(join(data, 'export.previous'), 'old-account');
    await writeExport(join(data, 'export.incoming'), 'new-account');
    await prepareSavedAccounts(data, collector().report);
    assert.deepEqual(await readdir(data), ['export']);
    assert.deepEqual(await uidsIn(join(data, 'export')), ['new-account']);

    await writeExport(join(data, 'export.previous'), 'older-account');
    assert.equal((await prepareSavedAccounts(data, collector().report)).importFolder, join(data, 'export'));
    assert.deepEqual(await readdir(data), ['export'], 'a left-over previous export goes once the saved one is there');
    assert.deepEqual(await uidsIn(join(data, 'export')), ['new-account']);
  });

  test('a saved export that cannot be read is kept aside and the emulator starts without it', async () => {
    const data = await temporaryFolder();
    await writeExport(join(data, 'export'), 'old-account');
    await writeFile(join(data, 'export', 'auth_export', 'accounts.json'), '{"users": [');
    const { messages, report } = collector();
    assert.equal((await prepareSavedAccounts(data, report)).importFolder, undefined);
    const [aside, ...others] = await readdir(data);
    assert.match(aside, /^export\.unreadable-\d+$/);
    assert.deepEqual(others, []);
    assert.equal(await readFile(join(data, aside, 'auth_export', 'accounts.json'), 'utf8'), '{"users": [');
    assert.match(messages.join('\n'), /cannot be read/);
  });
});

/**
 * Signs in at the emulator with a stand-in Google credential for `subject` (the emulator takes
 * plain JSON claims as a provider's ID token).
 * @param {string} emulator @param {string} subject
 */
async function signInAs(emulator, subject) {
  const idToken = JSON.stringify({ sub: subject, email: `${subject}@example.com`, email_verified: true });
  const response = await fetch(`${emulator}/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp?key=${API_KEY}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      requestUri: 'http://localhost', returnSecureToken: true,
      postBody: `id_token=${encodeURIComponent(idToken)}&providerId=google.com`,
    }),
  });
  const json = await response.json();
  assert.equal(response.status, 200, JSON.stringify(json));
  return /** @type {{localId: string, idToken: string, refreshToken: string, isNewUser?: boolean}} */ (json);
}

/** The ID token check the identity SDK makes when it starts with a saved session. @param {string} emulator @param {string} idToken */
async function lookup(emulator, idToken) {
  const response = await fetch(`${emulator}/identitytoolkit.googleapis.com/v1/accounts:lookup?key=${API_KEY}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ idToken }),
  });
  return { status: response.status, json: await response.json() };
}

/** @param {string} emulator @param {string} refreshToken */
async function refresh(emulator, refreshToken) {
  const response = await fetch(`${emulator}/securetoken.googleapis.com/v1/token?key=${API_KEY}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ grant_type: 'refresh_token', refresh_token: refreshToken }),
  });
  return { status: response.status, json: await response.json() };
}

/** Stops a run as scripts/run does and expects a clean exit. @param {Awaited<ReturnType<typeof startOnFreePort>>} run */
async function stop(run) {
  run.child.kill('SIGTERM');
  assert.deepEqual(await run.exited, { code: 0, signal: null }, run.output().stderr);
}

describe('start.mjs --data', { skip: missingEmulator, timeout: 180_000 }, () => {
  test('keeps the accounts, their uids and the sessions their users hold from one start to the next', async () => {
    const data = join(await temporaryFolder(), 'accounts');

    const first = await startOnFreePort(['--data', data]);
    const robin = await signInAs(first.url, 'robin-tester');
    assert.equal(robin.isNewUser, true);
    await stop(first);
    assert.deepEqual(await readdir(data), ['export'], 'the export on exit became the saved export');

    const second = await startOnFreePort(['--data', data]);
    const checked = await lookup(second.url, robin.idToken);
    assert.equal(checked.status, 200, `the ID token from before the restart: ${JSON.stringify(checked.json)}`);
    assert.equal(checked.json.users[0].localId, robin.localId);
    const refreshed = await refresh(second.url, robin.refreshToken);
    assert.equal(refreshed.status, 200, `the refresh token from before the restart: ${JSON.stringify(refreshed.json)}`);
    assert.equal(refreshed.json.user_id, robin.localId);
    assert.equal((await lookup(second.url, refreshed.json.id_token)).status, 200, 'the refreshed ID token');
    const again = await signInAs(second.url, 'robin-tester');
    assert.equal(again.localId, robin.localId, 'the same test user signs in to the same account');
    assert.notEqual(again.isNewUser, true);
    const kim = await signInAs(second.url, 'kim-tester');
    await stop(second);

    // The second export replaces the first one, with the account added meanwhile.
    assert.deepEqual(await readdir(data), ['export']);
    const saved = JSON.parse(await readFile(join(data, 'export', 'auth_export', 'accounts.json'), 'utf8'));
    const savedUids = saved.users.map((/** @type {{localId: string}} */ user) => user.localId).sort();
    assert.deepEqual(savedUids, [robin.localId, kim.localId].sort());
  });
});
