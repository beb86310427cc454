// Whether Ask is offered: the Ask window waits hidden from the start, the main page declares Ask
// available (the tray then offers "Open Ask", second), the tray's item asks the main page to
// present Ask, and the main page hears whether the pet is ready beside which Ask would open.

import assert from 'node:assert/strict';
import { join } from 'node:path';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { captureEvents, invoke } from '../lib/bridge.mjs';
import { group } from '../lib/runner.mjs';
import { seedLocalPet } from '../lib/settings.mjs';
import { chooseSecondItem, closeMenu, menuHeight, openMenu, trayIcon } from '../lib/tray.mjs';
import { poll } from '../lib/wait.mjs';
import {
  screenshot,
  visibleWindows,
  visibleWindowsTitled,
  xdotool,
} from '../lib/x11.mjs';

const APP_CLASS = 'corvelle';
const WAIT_MS = 15000;
const NATIVE_STATE = 'ask://native-state-changed';

async function call(page, name, args) {
  const answer = await invoke(page, name, args);
  assert.equal(answer.ok, true, `${name}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

// Every window titled "Ask", mapped or not.
async function askWindowIds(display) {
  try {
    return (await xdotool(display, ['search', '--name', '^Ask$'])).split('\n').filter(Boolean);
  } catch (error) {
    if (error.code === 1) {
      return [];
    }
    throw error;
  }
}

// The open menu's height, which grows by one row with the Ask item.
function loadedPageUrls(app) {
  return app.browser
    .contexts()
    .flatMap((context) => context.pages())
    .map((page) => page.url());
}

async function launch(context, name, options) {
  const app = await launchApp({ ...context, name, beforeStart: seedLocalPet, ...options });
  try {
    const icon = await poll(WAIT_MS, 'the tray icon in the tray host', () =>
      trayIcon(context.display),
    );
    const main = await app.page(WINDOW_URLS.main);
    return { value: { ...context, app, icon, main }, release: app.close };
  } catch (error) {
    await app.close();
    throw error;
  }
}

export function askWindow(context) {
  let heightWithoutAsk = 0;
  return group('the Ask window', () => launch(context, 'ask-window'), [
    [
      'after start the Ask window exists and is not mapped',
      async ({ display, main }) => {
        assert.ok((await askWindowIds(display)).length > 0, 'a window titled Ask exists');
        assert.deepEqual(await visibleWindowsTitled(display, '^Ask$'), []);
        assert.equal((await call(main, 'get_ask_native_state')).askVisible, false);
      },
    ],
    [
      'main declares Ask available: "Open Ask" joins the tray menu; the Ask page may not',
      async ({ app, display, icon, main, outputDir }) => {
        heightWithoutAsk = await menuHeight(display, icon);
        const ask = await app.page(WINDOW_URLS.ask);
        const refused = await invoke(ask, 'set_ask_shortcut_available', { available: true });
        assert.deepEqual(refused, { ok: false, value: 'Ask availability can only be set by Main' });
        assert.equal(await menuHeight(display, icon), heightWithoutAsk, 'refused: no Ask item');

        assert.equal(await call(main, 'set_ask_shortcut_available', { available: true }), true);
        assert.equal(await call(main, 'set_ask_shortcut_available', { available: true }), false);
        const menu = await openMenu(display, icon);
        try {
          assert.ok(menu.height > heightWithoutAsk, `menu ${menu.height} > ${heightWithoutAsk}`);
          const shot = join(outputDir, 'ask-tray-menu.png');
          await screenshot(display, shot);
          console.log(`    screenshot: ${shot}`);
        } finally {
          await closeMenu(display, icon);
        }
      },
    ],
    [
      'choosing "Open Ask" asks the main page to present Ask, without payload',
      async ({ display, icon, main }) => {
        const events = await captureEvents(main);
        await chooseSecondItem(display, icon);
        await events.waitFor('ask://shortcut-requested', WAIT_MS);
        const [requested] = events.named('ask://shortcut-requested');
        assert.equal(requested.payloadJson, 'null');
        // Nothing presents Ask yet, so the window stays unmapped.
        assert.deepEqual(await visibleWindowsTitled(display, '^Ask$'), []);
      },
    ],
    [
      'reloading the pet page reports the pet not ready, then ready once it has drawn',
      async ({ app, main }) => {
        const events = await captureEvents(main);
        const pet = await app.page(WINDOW_URLS.pet);
        await pet.evaluate(() => window.location.reload());
        const states = () => events.named(NATIVE_STATE).map((e) => JSON.parse(e.payloadJson));
        await poll(WAIT_MS, 'petReady false', () =>
          states().some((state) => !state.petReady) ? true : undefined,
        );
        await poll(WAIT_MS * 2, 'petReady true after false', () => {
          const all = states();
          const notReady = all.findIndex((state) => !state.petReady);
          return all.slice(notReady + 1).some((state) => state.petReady) ? true : undefined;
        });
        for (const state of states()) {
          assert.deepEqual(Object.keys(state), ['petReady', 'askVisible']);
        }
        assert.deepEqual(await call(main, 'get_ask_native_state'), {
          petReady: true,
          askVisible: false,
        });
      },
    ],
    [
      'the shortcut permission is granted on this X display and asking opens no window',
      async ({ display, main }) => {
        const before = (await visibleWindows(display, APP_CLASS)).length;
        assert.equal(await call(main, 'get_ask_shortcut_permission', { prompt: true }), true);
        assert.equal(await call(main, 'get_ask_shortcut_permission', { prompt: false }), true);
        assert.equal((await visibleWindows(display, APP_CLASS)).length, before);
      },
    ],
    [
      'main withdraws Ask: the item leaves the menu',
      async ({ display, icon, main }) => {
        assert.equal(await call(main, 'set_ask_shortcut_available', { available: false }), true);
        assert.equal(await menuHeight(display, icon), heightWithoutAsk);
      },
    ],
  ]);
}

// As users run it: the Ask page loads only when the window is first shown, and nothing here may
// depend on that hidden page hearing an event.
export function askWindowAsUsersRunIt(context) {
  return group(
    'the Ask window as users run it',
    () => launch(context, 'ask-window-lazy', { loadAllPages: false }),
    [
      [
        'Ask is offered and asked for while its page is still unloaded',
        async ({ app, display, icon, main }) => {
          assert.ok(!loadedPageUrls(app).includes(WINDOW_URLS.ask), 'the Ask page is not loaded');
          const heightBefore = await menuHeight(display, icon);
          assert.equal(await call(main, 'set_ask_shortcut_available', { available: true }), true);
          assert.ok((await menuHeight(display, icon)) > heightBefore, 'the Ask item is in');
          assert.equal((await call(main, 'get_ask_native_state')).askVisible, false);

          const events = await captureEvents(main);
          await chooseSecondItem(display, icon);
          await events.waitFor('ask://shortcut-requested', WAIT_MS);
          assert.equal(events.named('ask://shortcut-requested')[0].payloadJson, 'null');
          assert.ok(!loadedPageUrls(app).includes(WINDOW_URLS.ask), 'still not loaded');
          assert.deepEqual(await visibleWindowsTitled(display, '^Ask$'), []);
        },
      ],
    ],
  );
}
