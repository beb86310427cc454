// The Ask chat in the real application with the local back end: signed in, the main window's
// gate offers "Open Ask" in the tray, which opens the bar beside the pet with the composer
// focused; a message typed and sent with Enter grows the bar into the conversation panel and the
// stand-in assistant's answer streams in as markdown that runs nothing; the answer is rated from
// the keyboard; the answers' file cards open a report and save a file; a reload of the page
// mid-turn picks the turn up again, and five reloads leave the streams working; Ask closed
// mid-answer shows the whole answer when opened again; Stop ends a long answer; Escape closes
// Ask and the pet comes back; a double click on the pet opens it again; started again, Ask
// shows the earlier conversation; signing out closes it.

import assert from 'node:assert/strict';
import { join } from 'node:path';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { invokeOk as call } from '../lib/bridge.mjs';
import { askChatFileCases } from './ask_chat_files.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { click } from '../lib/page_elements.mjs';
import { group } from '../lib/runner.mjs';
import { seedLocalPet } from '../lib/settings.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { stop } from '../lib/processes.mjs';
import { poll, within } from '../lib/wait.mjs';
import { chooseSecondItem, menuHeight, trayIcon } from '../lib/tray.mjs';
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

export function askShown(display) {
  return poll(WAIT_MS, 'the Ask panel to map', () => onlyWindow(display, ASK_TITLE));
}

export function askHidden(display) {
  return poll(WAIT_MS, 'the Ask panel to unmap', async () =>
    (await visibleWindowsTitled(display, ASK_TITLE)).length === 0 ? true : undefined,
  );
}

// Types `text` into the focused window as a user would, then presses Enter.
export async function typeAndSend(display, text) {
  await xdotool(display, ['type', '--delay', '20', text]);
  await keys(display, 'Return');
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
          const icon = await poll(WAIT_MS, 'the tray icon in the tray host', () => trayIcon(display));
          const signedOutHeight = await menuHeight(display, icon);
          await click(main, 'button', /^General settings$/);
          await signInWithGoogle(main, browser, '.settings-account');
          await poll(WAIT_MS, 'the main window online', async () =>
            (await relay.devices()).some((device) => device.hello !== null) ? true : undefined,
          );
          // Nothing declares Ask available but the main window's gate.
          await poll(WAIT_MS, 'the tray to offer "Open Ask"', async () =>
            (await menuHeight(display, icon)) > signedOutHeight ? true : undefined,
          );
          await poll(WAIT_MS, 'the pet to be ready', async () =>
            (await call(main, 'get_ask_native_state')).petReady ? true : undefined,
          );
          // "Open Ask" is the menu's second item.
          await chooseSecondItem(display, icon);
          const bar = await askShown(display);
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
      ...askChatFileCases(),
      [
        'the Ask page reloaded mid-turn picks the conversation and the running turn up again; Stop ends it',
        async ({ app, display, outputDir }) => {
          const ask = await app.page(WINDOW_URLS.ask);
          await typeAndSend(display, '/slow');
          await lastTurn(ask, 'generating');
          await ask.reload();
          // The timeline gives the messages back, and the turn streams on from where it was.
          const messages = await poll(WAIT_MS, 'the conversation read again', () =>
            ask.evaluate(() => {
              const shown = [...document.querySelectorAll('.ask-message[data-author="user"]')].map((node) => node.textContent.trim());
              return shown.at(-1) === '/slow' ? shown : undefined;
            }),
          );
          assert.equal(messages[0], 'hello');
          const before = (await lastTurn(ask, 'generating')).text.length;
          await poll(WAIT_MS, 'the answer to grow after the reload', async () =>
            (await lastTurn(ask, 'generating')).text.length > before ? true : undefined,
          );
          await shot(display, outputDir, 'ask-chat-reloaded.png');
          await ask.evaluate(() => document.querySelector('.ask-composer-button[data-action="stop"]').click());
          await lastTurn(ask, 'stopped');
          await poll(WAIT_MS, 'the composer focused', () =>
            ask.evaluate(() => (document.activeElement?.classList.contains('ask-composer-input') ? true : undefined)),
          );
        },
      ],
      [
        'Ask closed while an answer streams: opened again, the question and the whole answer are there',
        async ({ app, display, outputDir }) => {
          const ask = await app.page(WINDOW_URLS.ask);
          await typeAndSend(display, '/slow');
          await poll(WAIT_MS, 'a few lines of the answer', async () =>
            (await lastTurn(ask, 'generating')).text.includes('Line 3 of') ? true : undefined,
          );
          await keys(display, 'Escape');
          await askHidden(display);
          // Shift by keycode, pressed and released twice: Ask opens again.
          await xdotool(display, ['keydown', '50', 'keyup', '50', 'keydown', '50', 'keyup', '50']);
          await askShown(display);
          // The answer goes on where the user can see it and ends whole, from its first line.
          const answer = await poll(60000, 'the whole answer', () =>
            ask.evaluate(() => {
              const users = [...document.querySelectorAll('.ask-message[data-author="user"]')].map((node) => node.textContent.trim());
              const turn = document.querySelector('.ask-answer');
              if (users.at(-1) !== '/slow' || turn?.dataset.phase !== 'committed') return undefined;
              return turn.querySelector('.answer-markdown')?.textContent ?? '';
            }),
          );
          assert.match(answer, /^Line 1 of a long answer\./);
          assert.match(answer, /Line 40 of a long answer\.\s*$/);
          await shot(display, outputDir, 'ask-chat-reopened-mid-answer.png');
        },
      ],
      [
        'the Ask page reloaded mid-turn five times: the turn and the next one still stream',
        async ({ app, display }) => {
          const ask = await app.page(WINDOW_URLS.ask);
          const growing = async (what) => {
            const before = (await lastTurn(ask, 'generating')).text.length;
            await poll(WAIT_MS, what, async () => ((await lastTurn(ask, 'generating')).text.length > before ? true : undefined));
          };
          await typeAndSend(display, '/slow');
          await lastTurn(ask, 'generating');
          for (let reload = 1; reload <= 5; reload += 1) {
            await ask.reload();
            await growing(`the answer streaming after reload ${reload}`);
          }
          await ask.evaluate(() => document.querySelector('.ask-composer-button[data-action="stop"]').click());
          await lastTurn(ask, 'stopped');
          // A new turn streams: its text grows piece by piece, not all at once from a check.
          await ask.evaluate(() => document.querySelector('.ask-composer-input').focus());
          await typeAndSend(display, '/slow');
          await lastTurn(ask, 'generating');
          await growing('the new answer streaming');
          await ask.evaluate(() => document.querySelector('.ask-composer-button[data-action="stop"]').click());
          await lastTurn(ask, 'stopped');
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
          await askHidden(display);
          await poll(WAIT_MS, 'the pet to show again', () => onlyWindow(display, PET_TITLE));
        },
      ],
      [
        'a finished reply while Ask is hidden shows a bubble beside the pet; opening it opens Ask',
        async ({ app, relay, display, outputDir }) => {
          const device = (await relay.devices()).find((entry) => entry.hello !== null);
          await relay.push(device.connectionId, {
            payload: {
              event: 'resource.state_changed.v1',
              content: {
                business_type: 'turn_status_update',
                args: { turn_id: '00000000-0000-4000-8000-000000000045', status: 'completed' },
              },
            },
          });
          const petPage = await app.page(WINDOW_URLS.pet);
          const bubble = await poll(WAIT_MS, 'the reply bubble', () =>
            petPage.evaluate(() => {
              const box = document.querySelector('.pet-reply-bubble')?.getBoundingClientRect();
              return box ? { x: box.x + box.width / 2, y: box.y + box.height / 2 } : undefined;
            }),
          );
          await shot(display, outputDir, 'ask-chat-reply-bubble.png');
          const pet = await onlyWindow(display, PET_TITLE);
          const at = { x: Math.round(pet.x + bubble.x), y: Math.round(pet.y + bubble.y) };
          await xdotool(display, ['mousemove', String(at.x), String(at.y), 'click', '1']);
          await askShown(display);
          await keys(display, 'Escape');
          await askHidden(display);
          await poll(WAIT_MS, 'the pet to show again', () => onlyWindow(display, PET_TITLE));
          assert.equal(await petPage.evaluate(() => document.querySelector('.pet-reply-bubble')), null);
        },
      ],
      [
        'a single click on the pet opens nothing; a double click opens Ask again',
        async ({ app, display }) => {
          const pet = await poll(WAIT_MS, 'the pet on screen', () => onlyWindow(display, PET_TITLE));
          const petPage = await app.page(WINDOW_URLS.pet);
          const stage = await petPage.evaluate(() => {
            const box = document.querySelector('.pet-stage').getBoundingClientRect();
            return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
          });
          const at = { x: Math.round(pet.x + stage.x), y: Math.round(pet.y + stage.y) };
          await xdotool(display, ['mousemove', String(at.x), String(at.y), 'click', '1']);
          // Longer than a double click's interval: the one click stays alone.
          await new Promise((resolve) => setTimeout(resolve, 1500));
          assert.deepEqual(await visibleWindowsTitled(display, ASK_TITLE), []);
          await xdotool(display, ['mousemove', String(at.x), String(at.y), 'click', '--repeat', '2', '--delay', '120', '1']);
          await askShown(display);
          const ask = await app.page(WINDOW_URLS.ask);
          await poll(WAIT_MS, 'the composer focused', () =>
            ask.evaluate(() => (document.activeElement?.classList.contains('ask-composer-input') ? true : undefined)),
          );
        },
      ],
      [
        'Escape closes Ask again and a double Shift opens it',
        async ({ display }) => {
          await keys(display, 'Escape');
          await askHidden(display);
          await poll(WAIT_MS, 'the pet to show again', () => onlyWindow(display, PET_TITLE));
          // Shift by keycode, pressed and released twice, as the tutorial group does.
          await xdotool(display, ['keydown', '50', 'keyup', '50', 'keydown', '50', 'keyup', '50']);
          await askShown(display);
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
          // Signed in from the first run: once the gate offers Ask, a double Shift opens it.
          await poll(WAIT_MS, 'Ask to open from a double Shift', async () => {
            await xdotool(display, ['keydown', '50', 'keyup', '50', 'keydown', '50', 'keyup', '50']);
            await new Promise((resolve) => setTimeout(resolve, 500));
            return (await visibleWindowsTitled(display, ASK_TITLE)).length > 0 ? true : undefined;
          });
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
      [
        'signing out closes Ask',
        async ({ app, state, display }) => {
          const main = await (state.again ?? app).page(WINDOW_URLS.main);
          // The new account's welcome story covers the settings sheet, so the sign-out is asked of
          // the page's session as its Logout button does.
          const signedOut = await main.evaluate(() => window.__zorlanDevelopment.auth.signOut());
          assert.equal(signedOut.error, null);
          await askHidden(display);
          await poll(WAIT_MS, 'the pet to show again', () => onlyWindow(display, PET_TITLE));
        },
      ],
    ],
  );
}
