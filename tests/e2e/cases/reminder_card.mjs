// The reminder card as a user meets it: a reminder committed from the main window falls due,
// the card appears at the top right of the work area without taking the keyboard, shows the
// desktop through its surroundings, and a real click on Okay acknowledges it and lets the
// window go.

import assert from 'node:assert/strict';
import { join } from 'node:path';

import { APP_ORIGIN, WINDOW_URLS } from '../lib/app.mjs';
import { invokeOk } from '../lib/bridge.mjs';
import { onlyAccountUid } from '../lib/identity.mjs';
import { activeReminderEpoch } from '../lib/reminder_account.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { click as clickElement } from '../lib/page_elements.mjs';
import { group } from '../lib/runner.mjs';
import { seedLocalPet } from '../lib/settings.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { poll } from '../lib/wait.mjs';
import { click, onlyWindowTitled, pixels, screenshot, visibleWindowsTitled, xdotool } from '../lib/x11.mjs';

const CARD_TITLE = '^Corvelle Reminder$';
const CARD_URL = `${APP_ORIGIN}/index.html?reminder`;
const REMINDER_ID = '5a1f0c2e-8b3d-4c6e-9f70-1a2b3c4d5e6f';
const SECOND_ID = '6b2a1d3f-9c4e-4d7f-8a81-2b3c4d5e6f70';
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

function samePixel(a, b) {
  return a.r === b.r && a.g === b.g && a.b === b.b;
}

export function reminderCard(context) {
  return group(
    'reminder card: due, shown beside the work, answered with Okay and snooze',
    async () => {
      const services = await launchWithLocalServices(context, 'reminder-card', {
        beforeStart: (env) => seedLocalPet(env),
      });
      return { value: { ...context, ...services }, release: services.stop };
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

          const card = await poll(WAIT_MS, 'the card window to map', () =>
            onlyWindowTitled(display, CARD_TITLE),
          );
          const page = await app.page(CARD_URL);
          await poll(WAIT_MS, 'the card to be drawn and sized', async () => {
            const shown = await onlyWindowTitled(display, CARD_TITLE);
            const drawn = await page.evaluate(() => {
              const root = document.querySelector('.reminder-root');
              return root?.querySelector('.reminder-okay') ? root.getBoundingClientRect().height : 0;
            });
            return shown && drawn > 100 && Math.abs(shown.height - Math.ceil(drawn)) <= 1
              ? shown
              : undefined;
          });
          // The slide-in has ended before the picture is taken.
          await page.waitForFunction(
            () => document.getAnimations().every((animation) => animation.playState !== 'running'),
          );
          const placed = await onlyWindowTitled(display, CARD_TITLE);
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

          const okay = await page.evaluate(() => {
            const rect = document.querySelector('.reminder-okay').getBoundingClientRect();
            return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
          });
          await click(display, { x: placed.x + Math.round(okay.x), y: placed.y + Math.round(okay.y) }, 1);
          await poll(WAIT_MS, 'the card window to go', async () =>
            (await visibleWindowsTitled(display, CARD_TITLE)).length === 0 ? true : undefined,
          );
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
          const placed = await poll(WAIT_MS, 'a new card window to map', () =>
            onlyWindowTitled(display, CARD_TITLE),
          );
          const page = await app.page(CARD_URL);
          await poll(WAIT_MS, 'the second reminder on the card', async () =>
            (await page.evaluate(() => document.querySelector('.reminder-line')?.textContent)) ===
            'Water the plants'
              ? true
              : undefined,
          );
          await page.waitForFunction(
            () => document.getAnimations().every((animation) => animation.playState !== 'running'),
          );
          const shown = await onlyWindowTitled(display, CARD_TITLE);
          const snooze = await page.evaluate(() => {
            const rect = document.querySelector('.reminder-snooze').getBoundingClientRect();
            return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
          });
          const pressedAt = Date.now();
          await click(display, { x: shown.x + Math.round(snooze.x), y: shown.y + Math.round(snooze.y) }, 1);
          const clickedBy = Date.now();
          await poll(WAIT_MS, 'the card window to go', async () =>
            (await visibleWindowsTitled(display, CARD_TITLE)).length === 0 ? true : undefined,
          );
          assert.equal(placed.width, 374);
          const state = await invokeOk(main, 'get_reminder_account_state', account);
          const snoozed = state.reminders[SECOND_ID];
          assert.equal(snoozed.scheduleGeneration, 2);
          // Five minutes from the moment of the click.
          const pressed = Date.parse(snoozed.triggerAt) - 300_000;
          assert.ok(pressed >= pressedAt && pressed <= clickedBy, snoozed.triggerAt);
        },
      ],
    ],
  );
}
