// The reminder card as a user meets it: a reminder committed from the main window falls due,
// the card appears at the top right of the work area without taking the keyboard, shows the
// desktop through its surroundings, and a real click on Okay acknowledges it and lets the
// window go. Every page hears the delivery change; a lock of the session closes the card and
// the unlock brings it back.

import assert from 'node:assert/strict';
import { join } from 'node:path';

import { WINDOW_URLS } from '../lib/app.mjs';
import { captureEvents, invokeOk } from '../lib/bridge.mjs';
import { onlyAccountUid } from '../lib/identity.mjs';
import { activeReminderEpoch } from '../lib/reminder_account.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { click as clickElement } from '../lib/page_elements.mjs';
import { cardGone, clickOnCard, shownCard } from '../lib/reminder_card.mjs';
import { startSessionBus } from '../lib/session_bus.mjs';
import { group } from '../lib/runner.mjs';
import { seedLocalPet } from '../lib/settings.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { poll } from '../lib/wait.mjs';
import { pixels, screenshot, xdotool } from '../lib/x11.mjs';

const REMINDER_ID = '5a1f0c2e-8b3d-4c6e-9f70-1a2b3c4d5e6f';
const SECOND_ID = '6b2a1d3f-9c4e-4d7f-8a81-2b3c4d5e6f70';
const THIRD_ID = '7c3d2e4f-0a71-4829-93a4-b5c6d7e8f9a0';
const FOURTH_ID = '8d4e3f50-1b82-4930-a4b5-c6d7e8f9a0b1';
const DELIVERY_CHANGED = 'reminder://delivery-changed';
const WAIT_MS = 45000;
const DUE_IN_MS = 5000;

async function focusedWindow(display) {
  return (await xdotool(display, ['getwindowfocus'])).trim();
}

async function displaySize(display) {
  const [width, height] = (await xdotool(display, ['getdisplaygeometry'])).trim().split(' ');
  return { width: Number(width), height: Number(height) };
}

function createOperation(triggerAt) {
  return {
    kind: 'create',
    operationId: '9e8d7c6b-5a49-4382-9716-0f1e2d3c4b5a',
    reminderId: REMINDER_ID,
    actor: { kind: 'user', actorRef: null },
    content: 'Stretch your legs',
    triggerAt,
    source: { kind: 'quick_create' },
  };
}

// A reminder of `content` due a few seconds from now.
function dueSoon(reminderId, operationId, content) {
  return {
    ...createOperation(new Date(Date.now() + DUE_IN_MS).toISOString()),
    operationId,
    reminderId,
    content,
  };
}

function samePixel(a, b) {
  return a.r === b.r && a.g === b.g && a.b === b.b;
}

export function reminderCard(context) {
  return group(
    'reminder card: due, shown beside the work, answered with Okay and snooze',
    async () => {
      // Both of the application's buses are the case's own: it plays the screen saver there.
      const bus = await startSessionBus();
      try {
        const services = await launchWithLocalServices(context, 'reminder-card', {
          beforeStart: (env) => {
            seedLocalPet(env);
            Object.assign(env, bus.env);
          },
        });
        const release = async () => {
          await services.stop();
          await bus.stop();
        };
        return { value: { ...context, ...services, bus }, release };
      } catch (error) {
        await bus.stop();
        throw error;
      }
    },
    [
      [
        'a reminder due in a few seconds shows its card at the top right without taking focus; Okay acknowledges it',
        async ({ app, backend, browser, identityUrl, display, outputDir }) => {
          const main = await app.page(WINDOW_URLS.main);
          await clickElement(main, 'button', /^General settings$/);
          await signInWithGoogle(main, browser, '.settings-account');
          const uid = await poll(WAIT_MS, 'the account to exist', () =>
            onlyAccountUid(identityUrl).catch(() => undefined),
          );
          // Ask's own gate is not what this case is about: main offers it.
          assert.equal(await invokeOk(main, 'set_ask_shortcut_available', { available: true }), true);
          // The main window's sync coordinator activates the signed-in account.
          const account = { accountId: uid, accountEpoch: await activeReminderEpoch(main, uid, WAIT_MS) };

          const before = join(outputDir, 'reminder-card-before.png');
          await screenshot(display, before);
          const focusBefore = await focusedWindow(display);
          const triggerAt = new Date(Date.now() + DUE_IN_MS).toISOString();
          const committed = await invokeOk(main, 'commit_reminder_operation', {
            ...account,
            operation: createOperation(triggerAt),
          });
          assert.equal(committed.reminders[REMINDER_ID].content, 'Stretch your legs');

          const { page, window: placed } = await shownCard(app, display, WAIT_MS);
          const screen = await displaySize(display);
          assert.equal(placed.width, 374);
          assert.equal(placed.x, screen.width - 24 - 374, 'at the right of the work area');
          assert.equal(placed.y, 24, 'at the top of the work area');
          assert.equal(await focusedWindow(display), focusBefore, 'the keyboard stayed where it was');
          assert.equal(
            await page.evaluate(() => document.querySelector('.reminder-line')?.textContent),
            'Stretch your legs',
          );

          const shown = join(outputDir, 'reminder-card-shown.png');
          await screenshot(display, shown);
          console.log(`    screenshot: ${shown}`);
          // Outside the card's rounded corners the desktop shows through (the right-hand
          // corners lie over the bare desktop, which nothing else repaints); the card is drawn.
          for (const spot of [
            { x: placed.x + placed.width - 3, y: placed.y + 2 },
            { x: placed.x + placed.width - 3, y: placed.y + placed.height - 3 },
          ]) {
            const rect = { ...spot, width: 1, height: 1 };
            const [was] = await pixels(before, rect);
            const [is] = await pixels(shown, rect);
            assert.ok(samePixel(was, is), `transparent at ${JSON.stringify(spot)}: ${JSON.stringify([was, is])}`);
          }
          const middle = { x: placed.x + 187, y: placed.y + 40, width: 1, height: 1 };
          const [underCard] = await pixels(before, middle);
          const [cardPixel] = await pixels(shown, middle);
          assert.ok(!samePixel(underCard, cardPixel), 'the card itself is drawn');

          await clickOnCard(display, { window: placed, page }, '.reminder-okay');
          await cardGone(display, WAIT_MS);
          const state = await invokeOk(main, 'get_reminder_account_state', account);
          const reminder = state.reminders[REMINDER_ID];
          assert.equal(reminder.acknowledgedScheduleGeneration, reminder.scheduleGeneration);
          // The card asked main to sync: the back end holds the acknowledgement too.
          await poll(WAIT_MS, 'the acknowledgement on the back end', async () => {
            const { reminders } = await backend.reminders.snapshot(uid);
            const stored = reminders.find((r) => r.id === REMINDER_ID);
            return stored && stored.acknowledgedScheduleGeneration === stored.scheduleGeneration
              ? stored
              : undefined;
          });
        },
      ],
      [
        'the next due reminder builds the window again; "Remind in 5 mins" moves it five minutes on',
        async ({ app, identityUrl, display }) => {
          const main = await app.page(WINDOW_URLS.main);
          const uid = await onlyAccountUid(identityUrl);
          const account = { accountId: uid, accountEpoch: await activeReminderEpoch(main, uid, WAIT_MS) };
          const operation = {
            ...createOperation(new Date(Date.now() + DUE_IN_MS).toISOString()),
            operationId: '1b2c3d4e-5f60-4718-8293-a4b5c6d7e8f9',
            reminderId: SECOND_ID,
            content: 'Water the plants',
          };
          await invokeOk(main, 'commit_reminder_operation', { ...account, operation });
          const card = await shownCard(app, display, WAIT_MS, 'Water the plants');
          const placed = card.window;
          const pressedAt = Date.now();
          await clickOnCard(display, card, '.reminder-snooze');
          const clickedBy = Date.now();
          await cardGone(display, WAIT_MS);
          assert.equal(placed.width, 374);
          const state = await invokeOk(main, 'get_reminder_account_state', account);
          const snoozed = state.reminders[SECOND_ID];
          assert.equal(snoozed.scheduleGeneration, 2);
          // Five minutes from the moment of the click.
          const pressed = Date.parse(snoozed.triggerAt) - 300_000;
          assert.ok(pressed >= pressedAt && pressed <= clickedBy, snoozed.triggerAt);
        },
      ],
      [
        "every page hears the delivery change: the card's presentation when it falls due, null when answered",
        async ({ app, identityUrl, display }) => {
          const main = await app.page(WINDOW_URLS.main);
          const uid = await onlyAccountUid(identityUrl);
          const account = { accountId: uid, accountEpoch: await activeReminderEpoch(main, uid, WAIT_MS) };
          const pages = {};
          for (const label of ['main', 'pet', 'ask', 'screensaver']) {
            pages[label] = await captureEvents(await app.page(WINDOW_URLS[label]));
          }
          await invokeOk(main, 'commit_reminder_operation', {
            ...account,
            operation: dueSoon(THIRD_ID, '2e5f4a61-3c93-4a41-85b6-d7e8f9a0b1c2', 'Call home'),
          });
          const card = await shownCard(app, display, WAIT_MS, 'Call home');
          const presented = (events) =>
            events
              .named(DELIVERY_CHANGED)
              .map((event) => JSON.parse(event.payloadJson))
              .find((payload) => payload?.reminders.some((r) => r.id === THIRD_ID));
          for (const [label, events] of Object.entries(pages)) {
            const payload = await poll(WAIT_MS, `${label} to hear the card`, async () => presented(events));
            assert.equal(payload.accountId, uid, label);
            assert.ok(events.named(DELIVERY_CHANGED).every((event) => event.source === 'native'), label);
          }
          await clickOnCard(display, card, '.reminder-okay');
          await cardGone(display, WAIT_MS);
          for (const [label, events] of Object.entries(pages)) {
            await poll(WAIT_MS, `${label} to hear the card go`, async () =>
              events.named(DELIVERY_CHANGED).at(-1)?.payloadJson === 'null' ? true : undefined,
            );
          }
        },
      ],
      [
        'a lock of the session closes the card; the unlock brings the same card back',
        async ({ app, identityUrl, display, bus, outputDir }) => {
          const main = await app.page(WINDOW_URLS.main);
          const uid = await onlyAccountUid(identityUrl);
          const account = { accountId: uid, accountEpoch: await activeReminderEpoch(main, uid, WAIT_MS) };
          await invokeOk(main, 'commit_reminder_operation', {
            ...account,
            operation: dueSoon(FOURTH_ID, '3f6a5b72-4da4-4b52-96c7-e8f9a0b1c2d3', 'Feed the cat'),
          });
          await shownCard(app, display, WAIT_MS, 'Feed the cat');
          await bus.screenSaverActive(true);
          await poll(WAIT_MS, 'the session to be locked', async () =>
            (await invokeOk(main, 'get_wellness_system_state')) === 'locked' ? true : undefined,
          );
          await cardGone(display, WAIT_MS);
          await screenshot(display, join(outputDir, 'reminder-card-locked.png'));
          const state = await invokeOk(main, 'get_reminder_account_state', account);
          assert.deepEqual(state.delivery.visible.map((m) => m.reminderId), [FOURTH_ID], 'still due, not answered');

          await bus.screenSaverActive(false);
          const card = await shownCard(app, display, WAIT_MS, 'Feed the cat');
          assert.equal(await invokeOk(main, 'get_wellness_system_state'), 'active');
          await clickOnCard(display, card, '.reminder-okay');
          await cardGone(display, WAIT_MS);
        },
      ],
    ],
  );
}
