// The reminder replica in the running application: the main window activates an account and
// commits to it, the state file holds the change, other windows cannot read it, and a file the
// application cannot use is left exactly as it was.

import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { invoke } from '../lib/bridge.mjs';
import { group } from '../lib/runner.mjs';
import { poll, within } from '../lib/wait.mjs';

const EXIT_TIMEOUT_MS = 15000;
const WAIT_MS = 30000;
const REMINDER_ID = '0123abcd-4567-4def-8123-456789abcdef';

function stateFile(env) {
  return join(env.XDG_DATA_HOME, 'com.corvelle.tovrin', 'reminders-state.json');
}

// Waits until the page has written `text` to its console, earlier messages included: the
// console domain replays what the page logged before it was enabled.
async function pageLogged(page, text) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const seen = [];
    cdp.on('Console.messageAdded', ({ message }) => seen.push(message.text));
    await cdp.send('Console.enable');
    await poll(WAIT_MS, `the page to log "${text}"`, () =>
      seen.some((logged) => logged.includes(text)) ? true : undefined,
    );
  } finally {
    await cdp.detach().catch(() => {});
  }
}

function createOperation() {
  return {
    kind: 'create',
    operationId: 'fedcba98-7654-4321-8fed-cba987654321',
    reminderId: REMINDER_ID,
    actor: { kind: 'user', actorRef: null },
    content: 'Water the plants',
    triggerAt: '2030-03-01T09:30:00+09:00',
    source: { kind: 'quick_create' },
  };
}

export function reminders(context) {
  return group(
    'reminder replica',
    async () => ({ value: context, release: async () => {} }),
    [
      [
        'main activates an account and commits; the file holds it; the pet window cannot read it',
        async () => {
          const app = await launchApp({ ...context, name: 'reminders-commit' });
          try {
            const main = await app.page(WINDOW_URLS.main);
            // The main window's own sync coordinator activates the signed-out state once its
            // session is known; the case takes the replica after that.
            await pageLogged(main, '[reminders] activated no account');
            const activated = await invoke(main, 'activate_reminder_account', {
              accountId: ' acct ',
              accountEpoch: 1,
            });
            assert.equal(activated.ok, true, JSON.stringify(activated.value));
            assert.deepEqual(activated.value.reminders, {});
            const args = { accountId: 'acct', accountEpoch: 1 };
            const committed = await invoke(main, 'commit_reminder_operation', {
              ...args,
              operation: createOperation(),
            });
            assert.equal(committed.ok, true, JSON.stringify(committed.value));
            assert.equal(committed.value.reminders[REMINDER_ID].content, 'Water the plants');
            assert.equal(committed.value.pendingOperations.length, 1);

            const onDisk = JSON.parse(readFileSync(stateFile(app.env), 'utf8'));
            assert.equal(onDisk.schemaVersion, 2);
            assert.deepEqual(onDisk.accounts.acct, committed.value);

            const read = await invoke(main, 'get_reminder_account_state', args);
            assert.deepEqual(read, { ok: true, value: committed.value });
            const pet = await app.page(WINDOW_URLS.pet);
            assert.deepEqual(await invoke(pet, 'get_reminder_account_state', args), {
              ok: false,
              value: 'reminder account state can only be read by main',
            });
          } finally {
            await app.close();
          }
        },
      ],
      [
        'a state file of another version makes reminders unavailable and survives the run',
        async () => {
          const text = '{"schemaVersion":1,"accounts":{}}';
          const app = await launchApp({
            ...context,
            name: 'reminders-unreadable',
            beforeStart: (env) => {
              mkdirSync(join(env.XDG_DATA_HOME, 'com.corvelle.tovrin'), { recursive: true });
              writeFileSync(stateFile(env), text);
            },
          });
          try {
            const main = await app.page(WINDOW_URLS.main);
            const refusal = {
              ok: false,
              value: 'reminder state unavailable: unsupported reminder state schema version 1',
            };
            for (const accountId of ['acct', null]) {
              assert.deepEqual(
                await invoke(main, 'activate_reminder_account', { accountId, accountEpoch: 1 }),
                refusal,
              );
            }
            process.kill(app.app.pid, 'SIGTERM');
            await within(EXIT_TIMEOUT_MS, 'the application to exit', app.app.exited);
            assert.equal(readFileSync(stateFile(app.env), 'utf8'), text);
            const log = readFileSync(app.logPath, 'utf8');
            assert.match(
              log,
              /\[reminders\] refusing to overwrite unreadable state: unsupported reminder state schema version 1/,
            );
          } finally {
            await app.close();
          }
        },
      ],
    ],
  );
}
