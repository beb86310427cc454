// One application started normally; the cases only read from it.

import assert from 'node:assert/strict';
import { join } from 'node:path';

import { APP_ORIGIN, WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { invoke, windowLabel } from '../lib/bridge.mjs';
import { group } from '../lib/runner.mjs';

const REFUSED_UPDATER_CHECK = 'Command plugin:updater|check not allowed by ACL';

export function runningInstance(context) {
  return group(
    'a running instance',
    async () => {
      const app = await launchApp({ ...context, name: 'running-instance' });
      return { value: { ...context, app }, release: app.close };
    },
    [
      [
        'each window shows its page with a bridge labelled for it',
        async ({ app }) => {
          for (const [label, url] of Object.entries(WINDOW_URLS)) {
            const page = await app.page(url);
            assert.equal(await windowLabel(page), label, `label of the page at ${url}`);
          }
        },
      ],
      [
        'the main page loads from the embedded asset table',
        async ({ app, outputDir }) => {
          const page = await app.page(WINDOW_URLS.main);
          const seen = await page.evaluate(() => {
            const script = document.querySelector('script[src]');
            const style = document.querySelector('link[rel="stylesheet"]');
            const sheet = [...document.styleSheets].find((s) => s.href === style?.href);
            return {
              title: document.title,
              root: document.querySelector('#root') !== null,
              rendered: document.querySelector('#root')?.childElementCount ?? 0,
              script: script?.src,
              style: style?.href,
              styleRules: sheet ? sheet.cssRules.length : 0,
            };
          });
          assert.equal(seen.title, 'Zorlan');
          assert.ok(seen.root, '#root is present');
          const assets = `${APP_ORIGIN}/assets/`;
          assert.ok(seen.script?.startsWith(assets), `first script from ${assets}: ${seen.script}`);
          assert.ok(seen.style?.startsWith(assets), `first style from ${assets}: ${seen.style}`);
          // Proof that both arrived rather than being merely referenced: the script rendered
          // into #root and the style sheet has rules.
          assert.ok(seen.rendered > 0, 'the script rendered into #root');
          assert.ok(seen.styleRules > 0, 'the style sheet has rules');

          const screenshot = join(outputDir, 'main-page.png');
          await page.screenshot({ path: screenshot, timeout: 30000 });
          console.log(`    screenshot: ${screenshot}`);
        },
      ],
      [
        'get_settings answers the settings view',
        async ({ app }) => {
          const answer = await invoke(await app.page(WINDOW_URLS.main), 'get_settings');
          assert.equal(answer.ok, true, JSON.stringify(answer.value));
          assert.equal(typeof answer.value, 'object');
          assert.ok(answer.value !== null && !Array.isArray(answer.value));
          assert.equal(Object.keys(answer.value)[0], 'activePetId');
        },
      ],
      [
        'an unknown command is not found, from any window',
        async ({ app }) => {
          for (const label of ['main', 'ask']) {
            const page = await app.page(WINDOW_URLS[label]);
            const answer = await invoke(page, 'e2e_no_such_command');
            assert.deepEqual(
              answer,
              { ok: false, value: 'Command e2e_no_such_command not found' },
              `answer in ${label}`,
            );
          }
        },
      ],
      [
        'framework commands follow each window\'s grants',
        async ({ app }) => {
          const table = [
            // [window, command, expected answer]
            ['main', 'plugin:window|is_visible', { ok: true, value: true }],
            // Granted: the check reaches the update feed, where no back end listens in this group.
            ['main', 'plugin:updater|check', { ok: false, value: 'Network request failed' }],
            ['ask', 'plugin:updater|check', { ok: false, value: REFUSED_UPDATER_CHECK }],
          ];
          for (const [label, command, expected] of table) {
            const answer = await invoke(await app.page(WINDOW_URLS[label]), command);
            assert.deepEqual(answer, expected, `${command} from ${label}`);
          }
        },
      ],
    ],
  );
}
