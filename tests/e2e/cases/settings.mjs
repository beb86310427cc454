// The settings sheet in the real application: the language chosen there reaches every window,
// the launch-at-startup switch writes and removes the desktop's autostart entry, and signed in
// from its account card, a diagnostic raised in the pet window reaches the back end's intake
// through the main window.

import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { WINDOW_URLS } from '../lib/app.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { click, focus, waitForElement } from '../lib/page_elements.mjs';
import { seedLocalPet } from '../lib/settings.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { group } from '../lib/runner.mjs';
import { poll } from '../lib/wait.mjs';

const WAIT_MS = 15000;

const sheetOpen = (main) => main.evaluate(() => document.querySelector('.settings-sheet') !== null);

async function openGeneralSettings(main) {
  if (!(await sheetOpen(main))) {
    await click(main, 'button', /^General settings$/);
  }
  await waitForElement(main, '[role="dialog"] h2', /^Settings$/);
}

async function everyWindowIn(app, locale) {
  for (const url of Object.values(WINDOW_URLS)) {
    const page = await app.page(url);
    await page.waitForFunction((code) => document.documentElement.lang === code, locale, {
      timeout: WAIT_MS,
      polling: 100,
    });
  }
}

export function settings(context) {
  return group(
    'the settings sheet',
    async () => {
      // A user with a pet: the home, not the welcome, with the header's way into the sheets.
      const services = await launchWithLocalServices(context, 'settings', {
        beforeStart: seedLocalPet,
      });
      return { value: { ...services }, release: services.stop };
    },
    [
      [
        'the language chosen in Settings switches every open window',
        async ({ app }) => {
          const main = await app.page(WINDOW_URLS.main);
          await openGeneralSettings(main);
          await focus(main, '[role="combobox"]', /^English$/);
          await main.keyboard.press('ArrowDown');
          await click(main, '[role="option"]', /^日本語$/);
          await everyWindowIn(app, 'ja');
          // The sheet itself speaks Japanese now.
          await waitForElement(main, '[role="dialog"] h2', /^設定$/);
          const shot = join(context.outputDir, 'settings-japanese.png');
          await main.screenshot({ path: shot });
          console.log(`    screenshot: ${shot}`);

          // The header's buttons keep their words whole: each label on one line.
          await click(main, 'button', /^設定を閉じる$/);
          await waitForElement(main, '.shell-header__actions button', /^一般設定$/);
          const lines = await main.evaluate(() =>
            [...document.querySelectorAll('.shell-header__actions button')].map((button) => {
              const range = document.createRange();
              range.selectNodeContents(button);
              const tops = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)));
              return [button.textContent, tops.size];
            }),
          );
          assert.ok(lines.length > 0 && lines.every(([, count]) => count === 1), JSON.stringify(lines));
          const header = join(context.outputDir, 'settings-japanese-header.png');
          await main.screenshot({ path: header });
          console.log(`    screenshot: ${header}`);
          await click(main, '.shell-header__actions button', /^一般設定$/);
          await waitForElement(main, '[role="dialog"] h2', /^設定$/);

          // Back by pointer this time.
          await click(main, '[role="combobox"]', /^日本語$/);
          await click(main, '[role="option"]', /^English$/);
          await everyWindowIn(app, 'en');
        },
      ],
      [
        'the launch-at-startup switch writes and removes the autostart entry',
        async ({ app }) => {
          const main = await app.page(WINDOW_URLS.main);
          await openGeneralSettings(main);
          const entry = join(app.env.XDG_CONFIG_HOME, 'autostart', 'corvelle.desktop');
          const checked = () =>
            main.evaluate(
              () =>
                document
                  .querySelector('[role="switch"][aria-labelledby="settings-launch-label"]')
                  ?.getAttribute('aria-checked'),
            );
          const wanted = !existsSync(entry);
          for (const on of [wanted, !wanted]) {
            await click(main, '[role="switch"][aria-labelledby="settings-launch-label"]');
            await poll(WAIT_MS, `the autostart entry ${on ? 'written' : 'removed'}`, () =>
              existsSync(entry) === on ? true : undefined,
            );
            await poll(WAIT_MS, 'the switch to show it', async () =>
              (await checked()) === String(on) ? true : undefined,
            );
          }
        },
      ],
      [
        'signed in from the account card, a pet window error reaches the intake through main',
        async ({ app, backend, browser }) => {
          const main = await app.page(WINDOW_URLS.main);
          await openGeneralSettings(main);
          await signInWithGoogle(main, browser, '.settings-account');
          // A new account without pets is greeted by the welcome story, which may replace the
          // sheet at once: the intake is what this case watches.

          const pet = await app.page(WINDOW_URLS.pet);
          await pet.evaluate(() =>
            window.dispatchEvent(new ErrorEvent('error', { error: new TypeError('e2e') })),
          );
          // Uploads wait for a quarter of an hour, or for the network to come back.
          const record = await poll(WAIT_MS, 'the diagnostic at the intake', async () => {
            await main.evaluate(() => window.dispatchEvent(new Event('online')));
            const records = await backend.diagnostics();
            return records.find((r) => r.name === 'renderer_lifecycle_diagnostic');
          });
          const properties = record.properties ?? record;
          assert.equal(properties.webview_route, 'pet', JSON.stringify(record));
          assert.equal(properties.error_name, 'TypeError', JSON.stringify(record));
        },
      ],
    ],
  );
}
