// The Ask panel beside the pet, under a window manager as users have one: the main page
// presents it next to the pet with the keyboard, the window manager's close becomes the close
// handshake, the page resizes it from an edge, grows it into a conversation and expands it.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { WINDOW_URLS } from '../lib/app.mjs';
import { captureEvents, invoke } from '../lib/bridge.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { click } from '../lib/page_elements.mjs';
import { group } from '../lib/runner.mjs';
import { CONFIG_FOLDER, seedLocalPet } from '../lib/settings.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { menuHeight, trayIcon } from '../lib/tray.mjs';
import { poll } from '../lib/wait.mjs';
import { startWindowManager } from '../lib/window_manager.mjs';
import { SCREEN } from '../lib/xvfb.mjs';
import {
  keys,
  screenshot,
  stackingOrder,
  visibleWindowIdsTitled,
  visibleWindowsTitled,
  xdotool,
} from '../lib/x11.mjs';

const WAIT_MS = 15000;
const ASK_TITLE = '^Ask$';
const PET_TITLE = '^Corvelle Pet$';
const MAIN_TITLE = '^Corvelle$';

async function call(page, name, args) {
  const answer = await invoke(page, name, args);
  assert.equal(answer.ok, true, `${name}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

async function onlyWindow(display, title) {
  const windows = await visibleWindowsTitled(display, title);
  return windows.length === 1 ? windows[0] : undefined;
}

function payloads(events, name) {
  return events.named(name).map((event) => JSON.parse(event.payloadJson));
}

function savedSettings(app) {
  return JSON.parse(
    readFileSync(join(app.env.XDG_CONFIG_HOME, CONFIG_FOLDER, 'settings.json'), 'utf8'),
  );
}

// The pet on screen and drawn, so that Ask opens beside it.
async function offerAskBesideThePet(main) {
  await poll(WAIT_MS * 2, 'the pet to be ready', async () =>
    (await call(main, 'get_ask_native_state')).petReady ? true : undefined,
  );
}

// Presents Ask from the main page and waits until the panel is mapped and the pet gone.
async function present(display, main) {
  const id = await call(main, 'present_ask_window');
  const panel = await poll(WAIT_MS, 'the Ask panel to map', () => onlyWindow(display, ASK_TITLE));
  await poll(WAIT_MS, 'the pet to hide', async () =>
    (await visibleWindowsTitled(display, PET_TITLE)).length === 0 ? true : undefined,
  );
  return { id, panel };
}

async function closeFromTheAskPage(display, ask, id) {
  assert.equal(await call(ask, 'complete_ask_close', { presentationId: id }), true);
  await poll(WAIT_MS, 'the Ask panel to unmap', async () =>
    (await visibleWindowsTitled(display, ASK_TITLE)).length === 0 ? true : undefined,
  );
  return poll(WAIT_MS, 'the pet to show again', () => onlyWindow(display, PET_TITLE));
}

// An empty Ask page is transparent: a tint and an input make the panel visible and typable.
async function furnishAskPage(ask) {
  await ask.evaluate(() => {
    document.body.style.background = 'rgba(40, 90, 160, 0.9)';
    const input = document.createElement('input');
    input.id = 'e2e-composer';
    document.body.appendChild(input);
    input.focus();
  });
}

// Signed in against the local services: the main window's gate then offers Ask (the tray grows
// its "Open Ask" item), and only then may main present it.
async function setUp(context, name, options = {}) {
  const stopWindowManager = await startWindowManager(context.display);
  try {
    const services = await launchWithLocalServices(context, name, { beforeStart: seedLocalPet, ...options });
    const release = async () => {
      await services.stop();
      await stopWindowManager();
    };
    try {
      const main = await services.app.page(WINDOW_URLS.main);
      const icon = await poll(WAIT_MS, 'the tray icon in the tray host', () => trayIcon(context.display));
      const signedOutHeight = await menuHeight(context.display, icon);
      await click(main, 'button', /^General settings$/);
      await signInWithGoogle(main, services.browser, '.settings-account');
      await poll(WAIT_MS * 2, 'the gate to offer Ask', async () =>
        (await menuHeight(context.display, icon)) > signedOutHeight ? true : undefined,
      );
      return { value: { ...context, app: services.app, main }, release };
    } catch (error) {
      await release();
      throw error;
    }
  } catch (error) {
    await stopWindowManager();
    throw error;
  }
}

export function askPanel(context) {
  return group('the Ask panel', () => setUp(context, 'ask-panel'), [
    [
      'main presents Ask: beside the pet, with the keyboard, the main window left where it was',
      async ({ app, display, main, outputDir }) => {
        const ask = await app.page(WINDOW_URLS.ask);
        const events = await captureEvents(ask);
        await offerAskBesideThePet(main);
        const pet = await poll(WAIT_MS, 'the pet window', () => onlyWindow(display, PET_TITLE));
        const [mainId] = await visibleWindowIdsTitled(display, MAIN_TITLE);
        const mainBefore = (await stackingOrder(display)).indexOf(mainId);

        const { id, panel } = await present(display, main);
        assert.equal(id, 1);
        // At scale 1 the stage fills the pet window's width and ends at its bottom.
        assert.equal(panel.x + panel.width, pet.x + pet.width, 'right edges meet');
        assert.equal(panel.y + panel.height, pet.y + pet.height, 'bottom edges meet');
        assert.deepEqual([panel.width, panel.height], [390, 233]);
        await events.waitFor('ask://presented', WAIT_MS);
        assert.deepEqual(payloads(events, 'ask://presented'), [{ presentationId: 1, version: 1 }]);

        const [askId] = await visibleWindowIdsTitled(display, ASK_TITLE);
        await poll(WAIT_MS, 'the panel to take the keyboard', async () =>
          Number((await xdotool(display, ['getwindowfocus'])).trim()) === askId ? true : undefined,
        );
        await furnishAskPage(ask);
        await keys(display, 'h', 'i');
        await poll(WAIT_MS, 'typed keys in the Ask page', async () =>
          (await ask.evaluate(() => document.getElementById('e2e-composer').value)) === 'hi'
            ? true
            : undefined,
        );
        if (mainId !== undefined) {
          const order = await stackingOrder(display);
          assert.ok(order.indexOf(mainId) >= mainBefore, 'the main window was not raised');
        }
        const shot = join(outputDir, 'ask-panel-beside-pet.png');
        await screenshot(display, shot);
        console.log(`    screenshot: ${shot}`);
      },
    ],
    [
      "the window manager's close asks the page; its answer closes and the pet comes back",
      async ({ app, display }) => {
        const ask = await app.page(WINDOW_URLS.ask);
        const events = await captureEvents(ask);
        const [askId] = await visibleWindowIdsTitled(display, ASK_TITLE);
        // As a user's close button asks.
        execFileSync('wmctrl', ['-ic', `0x${askId.toString(16)}`], {
          env: { ...process.env, DISPLAY: display },
        });
        await events.waitFor('ask://close-requested', WAIT_MS);
        assert.deepEqual(payloads(events, 'ask://close-requested'), [
          { presentationId: 1, version: 1 },
        ]);
        // The page answers the request for its presentation with complete_ask_close.
        await poll(WAIT_MS, 'the Ask panel to unmap', async () =>
          (await visibleWindowsTitled(display, ASK_TITLE)).length === 0 ? true : undefined,
        );
        await poll(WAIT_MS, 'the pet to show again', () => onlyWindow(display, PET_TITLE));
      },
    ],
    [
      'a panel moved 50 px left carries the pet with it on close',
      async ({ app, display, main }) => {
        const ask = await app.page(WINDOW_URLS.ask);
        const pet = await onlyWindow(display, PET_TITLE);
        const { id } = await present(display, main);
        const frame = await call(ask, 'get_ask_window_frame');
        assert.equal(
          await call(ask, 'set_ask_window_frame', { ...frame, x: frame.x - 50 }),
          null,
        );
        const moved = await closeFromTheAskPage(display, ask, id);
        assert.equal(moved.x, pet.x - 50);
        assert.equal(moved.y, pet.y);
        // The stage sits 88 points down the window at scale 1.
        await poll(WAIT_MS, 'the new place in settings.json', () => {
          const saved = savedSettings(app).petPosition;
          return saved && saved.x === pet.x - 50 && saved.y === pet.y + 88 ? true : undefined;
        });
      },
    ],
    [
      'an east edge drag widens the panel; the call settles only after the release',
      async ({ app, display, main }) => {
        const ask = await app.page(WINDOW_URLS.ask);
        await present(display, main);
        // Beside the pet the panel's right edge lies near the screen's: room for the pointer.
        const frame = await call(ask, 'get_ask_window_frame');
        await call(ask, 'set_ask_window_frame', { ...frame, x: frame.x - 300 });
        const panel = await poll(WAIT_MS, 'the panel to move left', async () => {
          const now = await onlyWindow(display, ASK_TITLE);
          return now && now.x === frame.x - 300 ? now : undefined;
        });
        await ask.evaluate(() => {
          window.__e2eResize = 'idle';
          document.addEventListener(
            'mousedown',
            async () => {
              window.__e2eResize = 'pending';
              const bridge = await window.__zorlanBridge;
              bridge.answered.connect((id, ok) => {
                if (id === 'e2e-resize') {
                  window.__e2eResize = ok ? 'settled' : 'refused';
                }
              });
              bridge.invoke('e2e-resize', 'begin_ask_edge_resize', '{"direction":"east"}');
            },
            { once: true },
          );
        });
        const from = { x: panel.x + panel.width - 4, y: panel.y + Math.floor(panel.height / 2) };
        await xdotool(display, ['mousemove', String(from.x), String(from.y), 'mousedown', '1']);
        await poll(WAIT_MS, 'the resize to begin', async () =>
          (await ask.evaluate(() => window.__e2eResize)) === 'pending' ? true : undefined,
        );
        // Nothing the page can see marks the moment the native side has taken the press point
        // after the call crossed over: the pointer waits a moment before it moves.
        await new Promise((resolve) => setTimeout(resolve, 500));
        try {
          for (let step = 1; step <= 10; step += 1) {
            await xdotool(display, ['mousemove', String(from.x + step * 10), String(from.y)]);
          }
          await poll(WAIT_MS, 'the panel to follow the pointer', async () =>
            (await onlyWindow(display, ASK_TITLE))?.width === panel.width + 100 ? true : undefined,
          );
          const state = await ask.evaluate(() => window.__e2eResize);
          assert.equal(state, 'pending', 'held until the release');
        } finally {
          // Never left pressed for the cases after this one.
          await xdotool(display, ['mouseup', '1']);
        }
        await poll(WAIT_MS, 'the call to settle', async () =>
          (await ask.evaluate(() => window.__e2eResize)) === 'settled' ? true : undefined,
        );
        const after = await onlyWindow(display, ASK_TITLE);
        assert.deepEqual([after.x, after.width], [panel.x, panel.width + 100]);
      },
    ],
    [
      'the first sent message grows the bar up and left; expansion covers the monitor and returns',
      async ({ app, display }) => {
        const ask = await app.page(WINDOW_URLS.ask);
        const bar = await onlyWindow(display, ASK_TITLE);
        assert.equal(await call(ask, 'mark_ask_message_sent'), 'panel');
        // Grown to the panel's height with its bottom-right corner where it was.
        let seen;
        const grown = await poll(WAIT_MS, 'the panel to grow in place', async () => {
          const now = await onlyWindow(display, ASK_TITLE);
          seen = now;
          return now &&
            now.height === 699 &&
            now.x + now.width === bar.x + bar.width &&
            now.y + now.height === bar.y + bar.height
            ? now
            : undefined;
        }).catch((error) => {
          throw new Error(`${error.message}: ${JSON.stringify({ bar, seen })}`);
        });
        assert.equal(grown.width, Math.max(bar.width, 440));

        assert.equal(await call(ask, 'set_ask_window_expanded', { expanded: true }), null);
        const expanded = await poll(WAIT_MS, 'the panel to expand', async () => {
          const now = await onlyWindow(display, ASK_TITLE);
          return now && now.width === SCREEN.width ? now : undefined;
        });
        assert.equal(expanded.x, 0);
        assert.equal(expanded.y + expanded.height, SCREEN.height, 'down to the screen bottom');
        assert.ok(expanded.y < 100, `from the work area's top (${expanded.y})`);
        const shot = join(context.outputDir, 'ask-panel-expanded.png');
        await screenshot(display, shot);
        console.log(`    screenshot: ${shot}`);

        assert.equal(await call(ask, 'set_ask_window_expanded', { expanded: false }), null);
        const restored = await poll(WAIT_MS, 'the frame to come back', async () => {
          const now = await onlyWindow(display, ASK_TITLE);
          return now && now.width === grown.width ? now : undefined;
        });
        assert.deepEqual(
          [restored.x, restored.y, restored.height],
          [grown.x, grown.y, grown.height],
        );
      },
    ],
  ]);
}

// As users run it: the Ask page loads at the panel's first show, too late for that show's
// events, and hears the next presentation.
export function askPanelAsUsersRunIt(context) {
  return group(
    'the Ask panel as users run it',
    () => setUp(context, 'ask-panel-lazy', { loadAllPages: false }),
    [
      [
        'the first presentation maps the panel and loads its page; the next focuses it',
        async ({ app, display, main }) => {
          await offerAskBesideThePet(main);
          const { id } = await present(display, main);
          assert.equal(id, 1);
          const ask = await app.page(WINDOW_URLS.ask);
          const events = await captureEvents(ask);
          assert.equal(await call(main, 'present_ask_window'), 1);
          await events.waitFor('ask://composer-focus-requested', WAIT_MS);
          assert.deepEqual(payloads(events, 'ask://composer-focus-requested'), [
            { presentationId: 1, version: 1 },
          ]);
          assert.deepEqual(payloads(events, 'ask://presented'), []);
        },
      ],
    ],
  );
}
