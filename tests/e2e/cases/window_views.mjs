// The interface frame in the real application: each window kind mounts its view, a locale
// change made in one window reaches every window, and no page logs an error.
//
// The application creates the main, pet, Ask and screensaver windows. The reminder, report and
// assistant-tutorial windows are not created yet, so their pages are loaded in the main
// window instead (same profile, scheme and bridge, only another query), and the main page is
// loaded back afterwards.

import assert from 'node:assert/strict';

import { APP_ORIGIN, WINDOW_URLS } from '../lib/app.mjs';
import { invoke } from '../lib/bridge.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { group } from '../lib/runner.mjs';

const VIEW_TIMEOUT_MS = 20000;
const PAGE_ONLY_KINDS = ['reminder', 'report', 'assistant-tutorial'];
const JAPANESE_UI_FONT = '"Source Han Sans JP"';

// Console errors and uncaught exceptions of a page, kept for the last case.
function watchForErrors(page, label, problems) {
  page.on('console', (message) => {
    if (message.type() === 'error') {
      problems.push(`${label}: console error: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => {
    problems.push(`${label}: uncaught: ${error.message}`);
  });
}

async function mountedView(page) {
  await page.waitForFunction(() => document.querySelector('#root > [data-view]') !== null, null, {
    timeout: VIEW_TIMEOUT_MS,
    polling: 100,
  });
  return page.evaluate(() =>
    document.querySelector('#root > [data-view]').getAttribute('data-view'),
  );
}

async function pageLocale(page) {
  return page.evaluate(() => ({
    lang: document.documentElement.lang,
    dataLocale: document.documentElement.dataset.locale,
    uiFont: document.documentElement.style.getPropertyValue('--font-ui'),
  }));
}

async function everyWindowShows(pages, locale) {
  await Promise.all(
    Object.values(pages).map((page) =>
      page.waitForFunction((code) => document.documentElement.lang === code, locale, {
        timeout: VIEW_TIMEOUT_MS,
        polling: 100,
      }),
    ),
  );
  const seen = {};
  for (const [label, page] of Object.entries(pages)) {
    seen[label] = await pageLocale(page);
  }
  return seen;
}

export function windowViews(context) {
  return group(
    'the interface frame in every window',
    async () => {
      // With the back end and identity service the pages reach at start, as a user has them.
      const services = await launchWithLocalServices(context, 'window-views');
      const { app } = services;
      try {
        const problems = [];
        const pages = {};
        for (const [label, url] of Object.entries(WINDOW_URLS)) {
          const page = await app.page(url);
          watchForErrors(page, label, problems);
          // Loaded again with the watch in place, so that the page's start is seen too.
          await page.reload({ timeout: VIEW_TIMEOUT_MS });
          pages[label] = await app.page(url);
        }
        return { value: { app, pages, problems }, release: services.stop };
      } catch (error) {
        await services.stop();
        throw error;
      }
    },
    [
      [
        'the main, pet, Ask and screensaver windows each mount their own view',
        async ({ pages }) => {
          for (const [label, page] of Object.entries(pages)) {
            assert.equal(await mountedView(page), label, `view in the ${label} window`);
          }
        },
      ],
      [
        'the reminder, report and assistant-tutorial pages mount their views',
        async ({ app, pages }) => {
          const main = pages.main;
          try {
            for (const kind of PAGE_ONLY_KINDS) {
              await main.goto(`${APP_ORIGIN}/index.html?${kind}`, { timeout: VIEW_TIMEOUT_MS });
              assert.equal(await mountedView(main), kind, `view of the ${kind} page`);
            }
          } finally {
            await main.goto(WINDOW_URLS.main, { timeout: VIEW_TIMEOUT_MS });
          }
          pages.main = await app.page(WINDOW_URLS.main);
          assert.equal(await mountedView(pages.main), 'main');
        },
      ],
      [
        'set_locale in one window changes the locale of every window',
        async ({ pages }) => {
          const before = await invoke(pages.main, 'get_settings');
          assert.equal(before.ok, true, JSON.stringify(before.value));
          const initial = await everyWindowShows(pages, before.value.locale);
          for (const [label, seen] of Object.entries(initial)) {
            assert.equal(seen.dataLocale, before.value.locale, `data-locale in ${label}`);
          }

          const toJapanese = await invoke(pages.ask, 'set_locale', { locale: 'ja' });
          assert.equal(toJapanese.ok, true, JSON.stringify(toJapanese.value));
          for (const [label, seen] of Object.entries(await everyWindowShows(pages, 'ja'))) {
            assert.equal(seen.dataLocale, 'ja', `data-locale in ${label}`);
            assert.ok(seen.uiFont.startsWith(JAPANESE_UI_FONT), `--font-ui in ${label}`);
          }

          const toEnglish = await invoke(pages.pet, 'set_locale', { locale: 'en' });
          assert.equal(toEnglish.ok, true, JSON.stringify(toEnglish.value));
          for (const [label, seen] of Object.entries(await everyWindowShows(pages, 'en'))) {
            assert.equal(seen.dataLocale, 'en', `data-locale in ${label}`);
            assert.ok(!seen.uiFont.startsWith(JAPANESE_UI_FONT), `--font-ui in ${label}`);
          }
        },
      ],
      [
        'no page logged an error',
        async ({ problems }) => {
          assert.deepEqual(problems, []);
        },
      ],
    ],
  );
}
