// The Ask chat in the real application with the local back end: signed in, Ask opens as the bar
// beside the pet with the composer focused; a message typed and sent with Enter grows the bar
// into the conversation panel and the stand-in assistant's answer streams in as markdown that
// runs nothing; the answer is rated from the keyboard; Stop ends a long answer; Escape closes
// Ask and the pet comes back; started again, Ask shows the earlier conversation.

import assert from 'node:assert/strict';
import { join } from 'node:path';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { invokeOk as call } from '../lib/bridge.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { click } from '../lib/page_elements.mjs';
import { group } from '../lib/runner.mjs';
import { seedLocalPet } from '../lib/settings.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { stop } from '../lib/processes.mjs';
import { poll, within } from '../lib/wait.mjs';
import { startWindowManager } from '../lib/window_manager.mjs';
import {
  keys,
  onlyWindowTitled as onlyWindow,
  screenshot,
  visibleWindowsTitled,
  xdotool,
} from '../lib/x11.mjs';

const WAIT_MS = 30000;
const ASK_TITLE = '^Ask$';
const PET_TITLE = '^Corvelle Pet$';
const QUIT_TIMEOUT_MS = 15000;
// What a restarted application keeps of the first run: its folders and the stand-in browser.
const USER_ENV_KEYS = ['HOME', 'XDG_CONFIG_HOME', 'XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_RUNTIME_DIR', 'TMPDIR', 'BROWSER'];

async function shot(display, outputDir, name) {
  const path = join(outputDir, name);
  await screenshot(display, path);
  console.log(`    screenshot: ${path}`);
}

// Types `text` into the focused window as a user would, then presses Enter.
async function typeAndSend(display, text) {
  await xdotool(display, ['type', '--delay', '20', text]);
  await keys(display, 'Return');
}

// The gate that offers Ask from the tray is another piece of work: main offers and presents it.
async function presentAsk(main, display) {
  assert.equal(await call(main, 'set_ask_shortcut_available', { available: true }), true);
  await poll(WAIT_MS, 'the pet to be ready', async () =>
    (await call(main, 'get_ask_native_state')).petReady ? true : undefined,
  );
  await call(main, 'present_ask_window');
  return poll(WAIT_MS, 'the Ask window to map', () => onlyWindow(display, ASK_TITLE));
}

// The turn in progress (or just ended) once it reached `phase`.
function lastTurn(ask, phase) {
  return poll(WAIT_MS, `the last turn to be ${phase}`, () =>
    ask.evaluate((wanted) => {
      const turn = document.querySelector('.ask-answer');
      if (turn?.dataset.phase !== wanted) return undefined;
      const answer = turn.querySelector('.answer-markdown');
      return {
        headings: [...(answer?.querySelectorAll('h1, h2, h3') ?? [])].map((node) => node.textContent),
        items: [...(answer?.querySelectorAll('li') ?? [])].map((node) => node.textContent),
        code: answer?.querySelector('pre code')?.textContent ?? null,
        text: answer?.textContent ?? '',
        // What could run or navigate: none of it may be in an answer.
        live: answer?.querySelectorAll('script, img, iframe, a, [onerror]').length ?? 0,
      };
    }, phase),
  );
}

export function askChat(context) {
  return group(
    'the Ask chat: typed in the Ask panel, answered by the stand-in assistant',
    async () => {
      const stopWindowManager = await startWindowManager(context.display);
      try {
        const services = await launchWithLocalServices(context, 'ask-chat', {
          beforeStart: (env) => seedLocalPet(env),
          loadAllPages: false,
        });
        const state = {};
        const release = async () => {
          await state.again?.close();
          await services.stop();
          await stopWindowManager();
        };
        return { value: { ...context, ...services, state, relay: services.backend.deviceRelay }, release };
      } catch (error) {
        await stopWindowManager();
        throw error;
      }
    },
    [
      [
        'Ask opens as the bar; "hello" and Enter grow it into the panel and the answer streams in',
        async ({ app, browser, relay, display, outputDir }) => {
          const main = await app.page(WINDOW_URLS.main);
          await click(main, 'button', /^General settings$/);
          await signInWithGoogle(main, browser, '.settings-account');
          await poll(WAIT_MS, 'the main window online', async () =>
            (await relay.devices()).some((device) => device.hello !== null) ? true : undefined,
          );
          const bar = await presentAsk(main, display);
          const ask = await app.page(WINDOW_URLS.ask);
          await poll(WAIT_MS, 'the composer focused', () =>
            ask.evaluate(() => (document.activeElement?.classList.contains('ask-composer-input') ? true : undefined)),
          );
          assert.equal(await ask.evaluate(() => document.querySelector('.ask-app')?.dataset.mode), 'bar');
          await shot(display, outputDir, 'ask-chat-bar.png');

          await typeAndSend(display, 'hello');
          const answer = await lastTurn(ask, 'committed');
          assert.match(answer.text, /^About your message/);
          assert.deepEqual(answer.headings, ['About your message']);
          assert.deepEqual(answer.items, ['hello', '5 characters']);
          assert.equal(answer.code, 'hello\n');
          assert.equal(await ask.evaluate(() => document.querySelector('.ask-app')?.dataset.mode), 'panel');
          assert.equal(await ask.evaluate(() => document.querySelector('.ask-composer-input').value), '');
          const panel = await onlyWindow(display, ASK_TITLE);
          assert.ok(panel.height > bar.height, `the panel grew: ${bar.height} → ${panel.height}`);
          assert.ok(panel.y < bar.y, 'the panel grew upwards');
          assert.ok(panel.x <= bar.x, `the panel grew to the left: ${bar.x} → ${panel.x}`);
          await shot(display, outputDir, 'ask-chat-answer.png');
        },
      ],
      [
        'the answer is rated from the keyboard',
        async ({ app, display }) => {
          const ask = await app.page(WINDOW_URLS.ask);
          const focused = () => ask.evaluate(() => document.activeElement?.dataset.rating ?? document.activeElement?.className);
          // Back from the composer: the answer's thumbs down, then its thumbs up.
          await ask.evaluate(() => document.querySelector('.ask-composer-input').focus());
          await keys(display, 'shift+Tab');
          assert.equal(await focused(), 'down');
          await keys(display, 'shift+Tab');
          assert.equal(await focused(), 'up');
          await keys(display, 'Return');
          await poll(WAIT_MS, 'the rating to be kept', () =>
            ask.evaluate(() => {
              const pressed = document.querySelector('.ask-answer .ask-rating-button[data-rating="up"]')?.getAttribute('aria-pressed');
              const stored = Object.entries(localStorage).find(([key]) => key.startsWith('ask:turn-ratings:v1:'));
              return pressed === 'true' && stored !== undefined ? JSON.parse(stored[1]) : undefined;
            }),
          ).then((ratings) => assert.deepEqual(Object.values(ratings), ['up']));
          // On to the composer again, past the thumbs down.
          await keys(display, 'Tab');
          await keys(display, 'Tab');
          assert.equal(await focused(), 'ask-composer-input');
        },
      ],
      [
        '"/markdown" renders every construct and runs none of its hostile markup',
        async ({ app, display, outputDir }) => {
          const ask = await app.page(WINDOW_URLS.ask);
          const errors = [];
          ask.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
          ask.on('pageerror', (error) => errors.push(String(error)));
          await typeAndSend(display, '/markdown');
          const answer = await lastTurn(ask, 'committed');
          assert.deepEqual(answer.headings, ['Heading one', 'Heading two', 'Heading three']);
          assert.ok(answer.items.includes('a bullet'), answer.items.join('|'));
          assert.equal(answer.code, 'const answer = 42;\n');
          assert.match(answer.text, /<script>window.__injected = true<\/script>/);
          assert.equal(answer.live, 0);
          assert.equal(await ask.evaluate(() => window.__injected), undefined);
          assert.equal(
            await ask.evaluate(() => document.querySelector('.answer-link')?.textContent),
            'a safe link',
          );
          assert.deepEqual(errors, []);
          await shot(display, outputDir, 'ask-chat-markdown.png');
        },
      ],
      [
        '"/slow" then Stop ends the turn "stopped"; Escape closes Ask and the pet comes back',
        async ({ app, display }) => {
          const ask = await app.page(WINDOW_URLS.ask);
          await typeAndSend(display, '/slow');
          await lastTurn(ask, 'generating');
          await ask.evaluate(() => document.querySelector('.ask-composer-button[data-action="stop"]').click());
          await lastTurn(ask, 'stopped');
          await keys(display, 'Escape');
          await poll(WAIT_MS, 'the Ask panel to unmap', async () =>
            (await visibleWindowsTitled(display, ASK_TITLE)).length === 0 ? true : undefined,
          );
          await poll(WAIT_MS, 'the pet to show again', () => onlyWindow(display, PET_TITLE));
        },
      ],
      [
        'started again, Ask shows the earlier conversation',
        async ({ app, state, display, logDir, binary }) => {
          // Quit as a user would, so the web engine writes out what the pages stored.
          await app.disconnect();
          process.kill(app.app.pid, 'SIGTERM');
          await within(QUIT_TIMEOUT_MS, 'the application to quit', app.app.exited);
          await stop(app.app);
          const env = Object.fromEntries(USER_ENV_KEYS.filter((key) => key in app.env).map((key) => [key, app.env[key]]));
          state.again = await launchApp({ binary, display, logDir, name: 'ask-chat-again', env, loadAllPages: false });
          const main = await state.again.page(WINDOW_URLS.main);
          await presentAsk(main, display);
          const ask = await state.again.page(WINDOW_URLS.ask);
          const messages = await poll(WAIT_MS, 'the earlier conversation', () =>
            ask.evaluate(() => {
              const shown = [...document.querySelectorAll('.ask-message')].map((node) => node.textContent.trim());
              return shown.length >= 4 ? shown : undefined;
            }),
          );
          assert.equal(messages[0], 'hello');
          assert.match(messages[1], /^About your message/);
          assert.equal(messages[2], '/markdown');
        },
      ],
    ],
  );
}
