// Reminder sync between the main window and the local back end, in the real application: once
// signed in, the main window's coordinator fetches the account's reminders; a reminder
// committed from the main page reaches the back end; an edit of a reminder that was deleted
// on another device is recreated and the user is told in a native dialog; an operation the back
// end refuses for good gives way to the back end's state without blocking later ones, and the
// user is told; and an account with a long history keeps syncing.

import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import { join } from 'node:path';

import { WINDOW_URLS } from '../lib/app.mjs';
import { invoke, invokeOk } from '../lib/bridge.mjs';
import { onlyAccountUid } from '../lib/identity.mjs';
import { activeReminderEpoch } from '../lib/reminder_account.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { click } from '../lib/page_elements.mjs';
import { group } from '../lib/runner.mjs';
import { seedLocalPet } from '../lib/settings.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { poll } from '../lib/wait.mjs';
import { screenshot, visibleWindowsTitled, xdotool } from '../lib/x11.mjs';

const WAIT_MS = 30000;
const LONG_WAIT_MS = 120000;
// Each count reads the whole account through the bridge: not too often.
const COUNT_EVERY_MS = 3000;
const REMINDER_ID = '5a0c7e3e-1f6b-4c2d-9a8e-3b7f0d2c4e61';
const USER = { kind: 'user', actorRef: null };
let operations = 0;

function operationId() {
  operations += 1;
  return `e2e00000-0000-4000-8000-${String(operations).padStart(12, '0')}`;
}

const tomorrow = () => new Date(Date.now() + 24 * 3600 * 1000).toISOString();

// Commits on the main page's replica, then asks the main window to sync, as the card does.
async function commitAndSync(main, account, operation) {
  const state = await invokeOk(main, 'commit_reminder_operation', { ...account, operation });
  await invokeOk(main, 'plugin:event|emit_to', {
    target: 'main',
    event: 'reminder://sync-requested',
    payload: null,
  });
  return state;
}

// What the back end received on `path` with `method` (the page's preflights left out).
async function received(backend, method, path) {
  return (await backend.received(path)).filter((request) => request.method === method);
}

function backendReminder(backend, uid, what, test) {
  return poll(WAIT_MS, what, async () => {
    const { reminders } = await backend.reminders.snapshot(uid);
    return reminders.find(test);
  });
}

// The replica's sizes, read in the page.
function replicaCounts(main, account) {
  return main.evaluate(async (args) => {
    const bridge = await window.__zorlanBridge;
    const callId = `e2e-counts-${Date.now()}`;
    const answer = await new Promise((resolve) => {
      const onAnswer = (id, ok, json) => {
        if (id === callId) {
          bridge.answered.disconnect(onAnswer);
          resolve({ ok, json });
        }
      };
      bridge.answered.connect(onAnswer);
      bridge.invoke(callId, 'get_reminder_account_state', JSON.stringify(args));
    });
    if (!answer.ok) return { reminders: 0, records: 0, pending: -1 };
    const state = JSON.parse(answer.json);
    return {
      reminders: Object.keys(state.reminders).length,
      records: state.modificationRecords.length,
      pending: state.pendingOperations.length,
    };
  }, account);
}

async function pendingCleared(main, account) {
  return poll(WAIT_MS, 'the queue to empty', async () => {
    const state = await invokeOk(main, 'get_reminder_account_state', account);
    return state.pendingOperations.length === 0 ? state : undefined;
  });
}

export function reminderSync(context) {
  return group(
    'reminder sync: the main window and the local reminders API',
    async () => {
      const services = await launchWithLocalServices(context, 'reminder-sync', {
        beforeStart: seedLocalPet,
      });
      const main = await services.app.page(WINDOW_URLS.main);
      const warnings = [];
      main.on('console', (message) => {
        if (message.text().includes('[reminders]')) warnings.push(message.text());
      });
      return { value: { ...services, main, warnings, account: null }, release: services.stop };
    },
    [
      [
        'signed in, the account is fetched; a reminder committed from the main page reaches the back end',
        async (world) => {
          const { main, backend, browser } = world;
          await click(main, 'button', /^General settings$/);
          await signInWithGoogle(main, browser, '.settings-account');
          const listed = await poll(WAIT_MS, 'the first reminder list', async () =>
            (await received(backend, 'GET', '/api/reminders'))[0],
          );
          assert.equal(listed.headers.authorization, 'Bearer <redacted>');
          assert.equal(listed.headers.language, 'en');
          const uid = await onlyAccountUid(world.identityUrl);

          world.account = { accountId: uid, accountEpoch: await activeReminderEpoch(main, uid, WAIT_MS) };
          await commitAndSync(main, world.account, {
            kind: 'create',
            operationId: operationId(),
            reminderId: REMINDER_ID,
            actor: USER,
            content: 'Water the plants',
            triggerAt: tomorrow(),
            source: { kind: 'quick_create', sourceRef: null, originPetId: null },
          });
          const stored = await backendReminder(backend, uid, 'the reminder on the back end', (r) => r.id === REMINDER_ID);
          assert.equal(stored.content, 'Water the plants');
          const [posted] = await received(backend, 'POST', '/api/reminders/operations');
          assert.equal(posted.headers['content-type'], 'application/json');
          assert.equal(posted.body.reminderId, REMINDER_ID);
          await pendingCleared(main, world.account);
        },
      ],
      [
        'an edit of a reminder deleted on another device is recreated, with the "Reminder updated" dialog',
        async ({ main, backend, account, warnings }) => {
          assert.ok(account, 'signed in by the case before');
          await backend.reminders.deleteElsewhere(account.accountId, REMINDER_ID);
          await commitAndSync(main, account, {
            kind: 'edit',
            operationId: operationId(),
            reminderId: REMINDER_ID,
            actor: USER,
            content: 'Water the fern',
          });
          const dialog = await poll(WAIT_MS, 'the conflict dialog', async () => {
            const windows = await visibleWindowsTitled(context.display, '^Reminder updated');
            return windows.length === 1 ? windows[0] : undefined;
          });
          const shot = join(context.outputDir, 'reminder-sync-conflict-dialog.png');
          await screenshot(context.display, shot);
          console.log(`    screenshot: ${shot}`);
          const recreated = await backendReminder(
            backend,
            account.accountId,
            'the recreated reminder on the back end',
            (r) => r.id !== REMINDER_ID && r.content === 'Water the fern',
          );
          assert.equal(recreated.scheduleGeneration, 1);
          const state = await pendingCleared(main, account);
          assert.deepEqual(Object.keys(state.reminders), [recreated.id]);
          await xdotool(context.display, ['windowfocus', '--sync', String(dialog.window)]);
          await xdotool(context.display, ['key', 'Return']);
          await poll(WAIT_MS, 'the dialog to close', async () =>
            (await visibleWindowsTitled(context.display, '^Reminder updated')).length === 0 ? true : undefined,
          );
          assert.deepEqual(warnings.filter((text) => text.includes('sync will retry')), []);
        },
      ],
      [
        'an operation the back end refuses for good gives way to its state, and the next one goes through',
        async ({ main, backend, account, warnings }) => {
          assert.ok(account, 'signed in by the case before');
          const { reminders } = await backend.reminders.snapshot(account.accountId);
          const [reminder] = reminders;
          const refused = operationId();
          await backend.reminders.refuseOperations(422, 'content flagged');
          await invokeOk(main, 'commit_reminder_operation', {
            ...account,
            operation: { kind: 'edit', operationId: refused, reminderId: reminder.id, actor: USER, content: 'Refused text' },
          });
          await commitAndSync(main, account, {
            kind: 'edit',
            operationId: operationId(),
            reminderId: reminder.id,
            actor: USER,
            content: 'Water the cactus',
          });
          await backendReminder(backend, account.accountId, 'the later edit on the back end', (r) => r.content === 'Water the cactus');
          const state = await pendingCleared(main, account);
          assert.equal(state.reminders[reminder.id].content, 'Water the cactus');
          // The forced refusal answers before the body is read: it is the one request without one.
          const posts = await received(backend, 'POST', '/api/reminders/operations');
          assert.equal(posts.filter((r) => r.body === null).length, 1, 'one refusal');
          assert.ok(!posts.some((r) => r.body?.operationId === refused), 'the refused operation is not sent again');
          assert.ok(
            warnings.some((text) => text.includes(refused) && text.includes('content flagged')),
            `a warning names the operation: ${warnings.join(' | ')}`,
          );
          // The user is told too, in a native message box.
          const notice = await poll(WAIT_MS, 'the "Reminder not saved" notice', async () => {
            const windows = await visibleWindowsTitled(context.display, '^Reminder not saved');
            return windows.length === 1 ? windows[0] : undefined;
          });
          await screenshot(context.display, join(context.outputDir, 'reminder-sync-refusal-notice.png'));
          await xdotool(context.display, ['windowfocus', '--sync', String(notice.window)]);
          await xdotool(context.display, ['key', 'Return']);
          await poll(WAIT_MS, 'the notice to close', async () =>
            (await visibleWindowsTitled(context.display, '^Reminder not saved')).length === 0 ? true : undefined,
          );
        },
      ],
      [
        'an account with 10,000 reminders and 50,000 history records keeps syncing',
        async ({ app, main, backend, account, warnings }) => {
          assert.ok(account, 'signed in by the case before');
          await backend.reminders.addHistoryElsewhere(account.accountId, 10_000, 50_000);
          const before = (await received(backend, 'GET', '/api/reminders')).length;
          const asked = Date.now();
          await invokeOk(main, 'plugin:event|emit_to', { target: 'main', event: 'reminder://sync-requested', payload: null });
          // Counted in the page: the 30 MB state need not travel to the test.
          const counts = await poll(LONG_WAIT_MS, 'the whole history in the replica', async () => {
            const seen = await replicaCounts(main, account);
            return seen.records >= 50_000 ? seen : undefined;
          }, COUNT_EVERY_MS);
          console.log(`    the history was in the replica ${Date.now() - asked} ms after the request`);
          assert.ok(counts.reminders >= 10_000, JSON.stringify(counts));
          assert.ok((await received(backend, 'GET', '/api/reminders')).length > before);
          const file = statSync(join(app.env.XDG_DATA_HOME, 'com.corvelle.tovrin', 'reminders-state.json'));
          assert.ok(file.size > 20_000_000, `the state file holds it: ${file.size} bytes`);
          // A change after it still reaches the back end. Its answer is the whole account, so it
          // may take a while on a loaded machine.
          const [someone] = (await backend.reminders.snapshot(account.accountId)).reminders;
          const committing = Date.now();
          const committed = await invoke(main, 'commit_reminder_operation', {
            ...account,
            operation: { kind: 'edit', operationId: operationId(), reminderId: someone.id, actor: USER, content: 'Still in sync' },
          }, LONG_WAIT_MS);
          assert.equal(committed.ok, true);
          console.log(`    a commit on it answered in ${Date.now() - committing} ms`);
          await invokeOk(main, 'plugin:event|emit_to', { target: 'main', event: 'reminder://sync-requested', payload: null });
          await backendReminder(backend, account.accountId, 'the edit on the back end', (r) => r.content === 'Still in sync');
          await poll(LONG_WAIT_MS, 'the queue to empty', async () =>
            (await replicaCounts(main, account)).pending === 0 ? true : undefined,
          COUNT_EVERY_MS);
          assert.deepEqual(warnings.filter((text) => text.includes('sync will retry')), []);
        },
        { timeoutMs: 4 * LONG_WAIT_MS },
      ],
    ],
  );
}
