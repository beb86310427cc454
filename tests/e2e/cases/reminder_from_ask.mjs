// A reminder made through Ask, as a user makes it: signed in, the user asks the Ask chat for a
// reminder in one minute and confirms the proposal with a click; the main window syncs at once
// (not at its next round), the card appears within the minute the reminder is due, and a real
// click on Okay acknowledges it on the local back end.

import assert from 'node:assert/strict';
import { join } from 'node:path';

import { WINDOW_URLS } from '../lib/app.mjs';
import { invokeOk } from '../lib/bridge.mjs';
import { onlyAccountUid } from '../lib/identity.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { click as clickElement, waitForElement } from '../lib/page_elements.mjs';
import { activeReminderEpoch } from '../lib/reminder_account.mjs';
import { cardGone, clickOnCard, shownCard } from '../lib/reminder_card.mjs';
import { group } from '../lib/runner.mjs';
import { seedLocalPet } from '../lib/settings.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { chooseSecondItem, menuHeight, trayIcon } from '../lib/tray.mjs';
import { poll } from '../lib/wait.mjs';
import { startWindowManager } from '../lib/window_manager.mjs';
import { click, keys, onlyWindowTitled, screenshot } from '../lib/x11.mjs';
import { askHidden, askShown, typeAndSend } from './ask_chat.mjs';

const WAIT_MS = 30000;
// The reminder is due a minute after the confirmation, which the case before made.
const DUE_WAIT_MS = 80000;
const ASK_TITLE = '^Ask$';
const CONTENT = 'Stretch your legs';

export function reminderFromAsk(context) {
  return group(
    'reminder from Ask: asked for in the chat, on the card within its minute',
    async () => {
      const stopWindowManager = await startWindowManager(context.display);
      try {
        const services = await launchWithLocalServices(context, 'reminder-from-ask', {
          beforeStart: (env) => seedLocalPet(env),
          loadAllPages: false,
        });
        const release = async () => {
          await services.stop();
          await stopWindowManager();
        };
        return { value: { ...context, ...services, account: null, made: null }, release };
      } catch (error) {
        await stopWindowManager();
        throw error;
      }
    },
    [
      [
        'signed in, Ask opens from the tray',
        async (world) => {
          const { app, browser, identityUrl, display } = world;
          const main = await app.page(WINDOW_URLS.main);
          const icon = await poll(WAIT_MS, 'the tray icon in the tray host', () => trayIcon(display));
          const signedOutHeight = await menuHeight(display, icon);
          await clickElement(main, 'button', /^General settings$/);
          await signInWithGoogle(main, browser, '.settings-account');
          const uid = await poll(WAIT_MS, 'the account to exist', () => onlyAccountUid(identityUrl).catch(() => undefined));
          world.account = { accountId: uid, accountEpoch: await activeReminderEpoch(main, uid, WAIT_MS) };
          await poll(WAIT_MS, 'the tray to offer "Open Ask"', async () =>
            (await menuHeight(display, icon)) > signedOutHeight ? true : undefined,
          );
          await poll(WAIT_MS, 'the pet to be ready', async () =>
            (await invokeOk(main, 'get_ask_native_state')).petReady ? true : undefined,
          );
          await chooseSecondItem(display, icon);
          await askShown(display);
          const ask = await app.page(WINDOW_URLS.ask);
          await poll(WAIT_MS, 'the composer focused', () =>
            ask.evaluate(() => (document.activeElement?.classList.contains('ask-composer-input') ? true : undefined)),
          );
        },
      ],
      [
        '"/remind in 1 minute" confirmed with a click: the main window syncs it at once',
        async (world) => {
          const { app, backend, display, outputDir, account } = world;
          assert.ok(account, 'signed in by the case before');
          const main = await app.page(WINDOW_URLS.main);
          const ask = await app.page(WINDOW_URLS.ask);
          await typeAndSend(display, `/remind in 1 minute ${CONTENT}`);
          await waitForElement(ask, '.ask-card-actions .ask-primary-button', null, { enabled: true });
          await screenshot(display, join(outputDir, 'reminder-from-ask-proposal.png'));
          const panel = await onlyWindowTitled(display, ASK_TITLE);
          const confirm = await ask.evaluate(() => {
            const rect = document.querySelector('.ask-card-actions .ask-primary-button').getBoundingClientRect();
            return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
          });
          const listsBefore = (await backend.received('/api/reminders')).filter((r) => r.method === 'GET').length;
          await click(display, { x: panel.x + Math.round(confirm.x), y: panel.y + Math.round(confirm.y) }, 1);
          await waitForElement(ask, '.ask-card-outcome[data-outcome="applied"]');

          const { reminders } = await backend.reminders.snapshot(account.accountId);
          assert.equal(reminders.length, 1);
          const [made] = reminders;
          assert.equal(made.content, CONTENT);
          assert.equal(made.source.kind, 'ask');
          world.made = made;
          // Ask asked main to sync: the replica holds the reminder long before its next round.
          await poll(WAIT_MS, 'the reminder in the native replica', async () =>
            (await invokeOk(main, 'get_reminder_account_state', account)).reminders[made.id] ? true : undefined,
          );
          const lists = (await backend.received('/api/reminders')).filter((r) => r.method === 'GET');
          assert.ok(lists.length > listsBefore, 'a list after the confirmation');
          assert.ok(Date.now() < Date.parse(made.triggerAt), 'synced before it fell due');
          await keys(display, 'Escape');
          await askHidden(display);
        },
      ],
      [
        'the card appears within the minute it is due; a real click on Okay reaches the back end',
        async ({ app, backend, display, outputDir, account, made }) => {
          assert.ok(made, 'made by the case before');
          const dueAt = Date.parse(made.triggerAt);
          const card = await shownCard(app, display, DUE_WAIT_MS, CONTENT);
          const shownAt = Date.now();
          assert.ok(shownAt >= dueAt - 1000, `not before it is due: ${shownAt - dueAt} ms`);
          assert.ok(shownAt < dueAt + 60000, `within the minute it is due: ${shownAt - dueAt} ms`);
          await screenshot(display, join(outputDir, 'reminder-from-ask-card.png'));
          await clickOnCard(display, card, '.reminder-okay');
          await cardGone(display, WAIT_MS);
          await poll(WAIT_MS, 'the acknowledgement on the back end', async () => {
            const stored = (await backend.reminders.snapshot(account.accountId)).reminders.find((r) => r.id === made.id);
            return stored !== undefined && stored.acknowledgedScheduleGeneration === stored.scheduleGeneration
              ? stored
              : undefined;
          });
        },
      ],
    ],
  );
}
