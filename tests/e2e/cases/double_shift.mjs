// Double Shift summons Ask: two quick Shift presses reach the main page as
// "ask://shortcut-requested" with no payload, wherever the keyboard is when the X server offers raw
// key events, and only inside our own windows when the local monitor is forced.

import assert from 'node:assert/strict';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { captureEvents, invoke } from '../lib/bridge.mjs';
import { start, stop } from '../lib/processes.mjs';
import { group } from '../lib/runner.mjs';
import { seedLocalPet } from '../lib/settings.mjs';
import { openMenu, trayIcon } from '../lib/tray.mjs';
import { poll } from '../lib/wait.mjs';
import { keys, moveTo, xdotool } from '../lib/x11.mjs';

const WAIT_MS = 15000;
const REQUESTED = 'ask://shortcut-requested';
const FOCUS_HOLDER_TITLE = 'double-shift-focus-holder';
// Left Shift in the virtual display's keymap.
const SHIFT = '50';
// Longer than the double-press window, so the next press starts a pair of its own.
const PAIR_GAP_MS = 600;

const pause = (ms) =>
  new Promise((resolve) => {
    setTimeout(resolve, ms);
  });

async function call(page, name, args) {
  const answer = await invoke(page, name, args);
  assert.equal(answer.ok, true, `${name}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

async function doubleShift(display) {
  await xdotool(display, ['keydown', SHIFT, 'keyup', SHIFT, 'keydown', SHIFT, 'keyup', SHIFT]);
}

// Gives the keyboard to the first mapped window whose title matches, waiting until it has it.
async function focus(display, title) {
  await xdotool(display, [
    'search',
    '--sync',
    '--onlyvisible',
    '--name',
    title,
    'windowfocus',
    '--sync',
  ]);
}

// Waits for the next request after the `seen` ones and checks it carries no payload.
async function nextRequest(events, seen) {
  await poll(WAIT_MS, `request ${seen + 1}`, () =>
    events.named(REQUESTED).length > seen ? true : undefined,
  );
  assert.equal(events.named(REQUESTED)[seen].payloadJson, 'null');
}

// A window of another X client that can hold the keyboard focus.
async function launch(context, name, env) {
  const app = await launchApp({ ...context, name, beforeStart: seedLocalPet, env });
  const holder = start('xmessage', ['-title', FOCUS_HOLDER_TITLE, 'holding the keyboard'], {
    env: { ...process.env, DISPLAY: context.display },
    stdio: 'ignore',
  });
  const release = async () => {
    await stop(holder);
    await app.close();
  };
  try {
    const main = await app.page(WINDOW_URLS.main);
    const events = await captureEvents(main);
    return { value: { ...context, app, main, events }, release };
  } catch (error) {
    await release();
    throw error;
  }
}

export function doubleShiftGlobal(context) {
  return group(
    'the double-Shift shortcut across the desktop',
    () => launch(context, 'double-shift'),
    [
      [
        'with another client focused, double Shift asks the main page once, with null',
        async ({ display, events, main }) => {
          assert.equal(await call(main, 'get_ask_shortcut_permission', { prompt: false }), true);
          await focus(display, `^${FOCUS_HOLDER_TITLE}$`);
          await doubleShift(display);
          await nextRequest(events, 0);
          // A second report of the same pair would come at once; none must.
          await pause(PAIR_GAP_MS);
          assert.equal(events.named(REQUESTED).length, 1);
        },
      ],
      [
        'Shift, a, Shift is typing and asks for nothing',
        async ({ display, events }) => {
          const seen = events.named(REQUESTED).length;
          await xdotool(display, ['keydown', SHIFT, 'key', 'a', 'keyup', SHIFT]);
          await xdotool(display, ['keydown', SHIFT, 'keyup', SHIFT]);
          await pause(PAIR_GAP_MS);
          // A pair after it is heard once: the typing before it added nothing.
          await doubleShift(display);
          await nextRequest(events, seen);
          await pause(PAIR_GAP_MS);
          assert.equal(events.named(REQUESTED).length, seen + 1);
        },
      ],
      [
        "the tray's Ask item, with no tutorial running, sends the same request",
        async ({ display, events, main }) => {
          assert.equal(await call(main, 'set_ask_shortcut_available', { available: true }), true);
          const icon = await poll(WAIT_MS, 'the tray icon', () => trayIcon(display));
          const seen = events.named(REQUESTED).length;
          const menu = await openMenu(display, icon);
          await moveTo(display, { x: Math.max(0, menu.x - 100), y: menu.y + menu.height + 100 });
          await keys(display, 'Down', 'Down', 'Return');
          await nextRequest(events, seen);
        },
      ],
    ],
  );
}

export function doubleShiftLocal(context) {
  return group(
    'the double-Shift shortcut inside our windows (local monitor)',
    () => launch(context, 'double-shift-local', { ZORLAN_KEY_MONITOR: 'local' }),
    [
      [
        'the permission is not granted, and double Shift in the main window is heard',
        async ({ display, events, main }) => {
          assert.equal(await call(main, 'get_ask_shortcut_permission', { prompt: false }), false);
          await focus(display, '^Corvelle$');
          await doubleShift(display);
          await nextRequest(events, 0);
        },
      ],
      [
        "another client's keys are not heard",
        async ({ display, events }) => {
          const seen = events.named(REQUESTED).length;
          await focus(display, `^${FOCUS_HOLDER_TITLE}$`);
          await pause(PAIR_GAP_MS);
          await doubleShift(display);
          await pause(PAIR_GAP_MS);
          assert.equal(events.named(REQUESTED).length, seen);
          // Back in the main window the shortcut still works.
          await focus(display, '^Corvelle$');
          await doubleShift(display);
          await nextRequest(events, seen);
        },
      ],
    ],
  );
}
