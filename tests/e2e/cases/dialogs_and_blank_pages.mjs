// A page's dialog is modal to its own window only: while it is open every other window's calls
// are answered, and the same window may not stack a second one. No window stays on a page that
// is not ours: blank, srcdoc and source views are refused or replaced by our page, bridge and all.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { invoke } from '../lib/bridge.mjs';
import { group } from '../lib/runner.mjs';
import { poll } from '../lib/wait.mjs';
import { visibleWindowIdsTitled, xdotool } from '../lib/x11.mjs';

const WAIT_MS = 20000;
// Far above a loaded machine's answer time, far below "waits for the dialog to close".
const PROMPT_ANSWER_MS = 5000;
// A parse of the oversized call on the main thread took seconds; this allows a loaded machine.
const MAIN_THREAD_ANSWER_MS = 500;

function logText(app) {
  return readFileSync(app.logPath, 'utf8');
}

// The window's page showing `url` with its bridge. A page replaced by a new one is a new
// DevTools target, so each try looks the page up again.
async function ourPageWithBridge(app, url) {
  return poll(WAIT_MS, `${url} back with its bridge`, async () => {
    try {
      const page = await app.page(url, 1000);
      const seen = await page.evaluate(() => ({
        href: location.href,
        bridge: window.__zorlanBridge !== undefined,
      }));
      return seen.href === url && seen.bridge ? page : undefined;
    } catch {
      return undefined; // not there yet, or its context went with a navigation
    }
  });
}

export function dialogsAndBlankPages(context) {
  return group(
    'dialogs stop no other window, and no window stays blank',
    async () => {
      const app = await launchApp({ ...context, name: 'dialogs' });
      const pages = {
        main: await app.page(WINDOW_URLS.main),
        pet: await app.page(WINDOW_URLS.pet),
        ask: await app.page(WINDOW_URLS.ask),
      };
      return { value: { app, pages }, release: () => app.close() };
    },
    [
      [
        "a window's dialog leaves the other windows answered and refuses a second one",
        async ({ pages }) => {
          const shown = invoke(
            pages.main,
            'plugin:dialog|message',
            { message: 'E2E message', title: 'E2E dialog', okButtonLabel: 'Fine' },
            60000,
          );
          const title = await poll(WAIT_MS, 'the dialog on screen', async () => {
            const ids = await visibleWindowIdsTitled(context.display, '^E2E dialog');
            return ids.length === 1 ? ids[0] : undefined;
          });
          const name = await xdotool(context.display, ['getwindowname', String(title)]);
          // The page's title, then the title of the window that asked.
          assert.equal(name.trim(), 'E2E dialog — Corvelle', 'the title names the window');

          for (const [label, command] of [
            ['ask', 'plugin:app|version'],
            ['pet', 'get_settings'],
          ]) {
            const started = Date.now();
            const answer = await invoke(pages[label], command);
            const took = Date.now() - started;
            assert.equal(answer.ok, true, `${label}: ${JSON.stringify(answer.value)}`);
            assert.ok(took < PROMPT_ANSWER_MS, `${label} answered in ${took} ms`);
          }

          const second = await invoke(pages.main, 'plugin:dialog|message', { message: 'again' });
          assert.equal(second.ok, false);
          assert.match(String(second.value), /already shows a dialog/);

          await xdotool(context.display, ['windowfocus', '--sync', String(title)]);
          await xdotool(context.display, ['key', 'Return']);
          const answer = await shown;
          assert.deepEqual(answer, { ok: true, value: 'Ok' });
          const after = await invoke(pages.main, 'plugin:app|version');
          assert.equal(after.ok, true, 'the window may ask again once it is closed');
        },
      ],
      [
        "an oversized call is refused in its page and never holds the application's thread",
        async ({ app, pages }) => {
          // The page's own scripts cannot reach the channel, only the relay that measures calls.
          assert.equal(await pages.pet.evaluate(() => typeof window.qt), 'undefined');
          await pages.pet.evaluate(async () => {
            const bridge = await window.__zorlanBridge;
            const args = JSON.stringify({ settings: 'x'.repeat(50 * 1024 * 1024) });
            window.__e2eOversized = new Promise((resolve) => {
              bridge.answered.connect((id, ok, json) => {
                if (id === 'e2e-oversized') resolve({ ok, json });
              });
            });
            setTimeout(() => bridge.invoke('e2e-oversized', 'save_settings', args), 0);
          });
          // Browser-level DevTools commands are answered on the application's main thread.
          const cdp = await app.browser.newBrowserCDPSession();
          let slowest = 0;
          for (const started = Date.now(); Date.now() - started < 3000; ) {
            const asked = Date.now();
            await cdp.send('Target.getTargets');
            slowest = Math.max(slowest, Date.now() - asked);
            await new Promise((resolve) => setTimeout(resolve, 10));
          }
          await cdp.detach();
          const answer = await pages.pet.evaluate(() => window.__e2eOversized);
          assert.equal(answer.ok, false);
          assert.equal(
            JSON.parse(answer.json),
            'Command save_settings refused: its arguments exceed its limit of 1048576 bytes',
          );
          console.log(`    slowest main-thread answer while refused: ${slowest} ms`);
          assert.ok(slowest < MAIN_THREAD_ANSWER_MS, `the main thread answered in ${slowest} ms`);
          const settings = await invoke(pages.main, 'get_settings');
          assert.equal(settings.ok, true, 'calls within their limits still pass');
        },
      ],
      [
        'the pet window never stays on a blank, srcdoc or source page',
        async ({ app }) => {
          const targets = ['about:blank', 'about:srcdoc', `view-source:${WINDOW_URLS.pet}`];
          for (const target of targets) {
            for (const [how, go] of [
              ['script', (pet) => pet.evaluate((url) => { location.href = url; }, target)],
              [
                'DevTools',
                async (pet) => {
                  const cdp = await pet.context().newCDPSession(pet);
                  await cdp.send('Page.navigate', { url: target }).finally(() => cdp.detach());
                },
              ],
            ]) {
              const before = logText(app).length;
              await go(await app.page(WINDOW_URLS.pet)).catch(() => {});
              const pet = await ourPageWithBridge(app, WINDOW_URLS.pet);
              const said = logText(app).slice(before);
              const outcome = said.includes('[navigation] refused leaving')
                ? 'refused'
                : said.includes('left the application')
                  ? 'replaced by ours'
                  : 'ignored';
              console.log(`    ${how} to ${target}: ${outcome}`);
              const answer = await invoke(pet, 'plugin:app|version');
              assert.equal(answer.ok, true, `${how} ${target}: ${JSON.stringify(answer.value)}`);
            }
          }
        },
      ],
    ],
  );
}
