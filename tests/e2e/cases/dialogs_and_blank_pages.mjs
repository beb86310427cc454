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
          assert.match(name.trim(), /^E2E dialog — .*main window$/, 'the title names the window');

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
