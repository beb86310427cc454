// The wellness configuration: the main and pet windows load the local back end's configuration
// at start and keep it, with its tag, in the page's cache.

import assert from 'node:assert/strict';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { startBackend } from '../lib/backend.mjs';
import { group } from '../lib/runner.mjs';
import { seedLocalPet } from '../lib/settings.mjs';
import { poll } from '../lib/wait.mjs';
import { INVITE_AT_ONCE } from '../lib/wellness.mjs';

const WAIT_MS = 20000;
const CACHE_KEY = 'wellness:config:v1';
const CONFIG_PATH = '/api/wellness-config';

function cachedEntry(page) {
  return page.evaluate((key) => {
    const text = window.localStorage.getItem(key);
    return text === null ? null : JSON.parse(text);
  }, CACHE_KEY);
}

async function setUp(context) {
  let backend;
  let app;
  try {
    backend = await startBackend({ logDir: context.logDir, name: 'backend-wellness-config' });
    const published = await backend.publishWellnessConfig(INVITE_AT_ONCE, 7);
    app = await launchApp({ ...context, name: 'wellness-config', loadAllPages: false, beforeStart: seedLocalPet });
    const main = await app.page(WINDOW_URLS.main);
    const petPage = await app.page(WINDOW_URLS.pet);
    return {
      value: { ...context, app, backend, main, petPage, published },
      release: async () => {
        await app.close();
        await backend.stop();
      },
    };
  } catch (error) {
    await app?.close();
    await backend?.stop();
    throw error;
  }
}

export function wellnessConfig(context) {
  return group('wellness configuration', () => setUp(context), [
    [
      'both windows fetch the published configuration and cache it with its tag',
      async ({ backend, main, petPage, published }) => {
        await poll(WAIT_MS, 'both windows to ask for the configuration', async () =>
          (await backend.received(CONFIG_PATH)).length >= 2 ? true : undefined,
        );
        for (const [name, page] of [['main', main], ['pet', petPage]]) {
          const entry = await poll(WAIT_MS, `the ${name} window's cached configuration`, async () => {
            const cached = await cachedEntry(page);
            return cached?.version === 7 ? cached : undefined;
          });
          assert.equal(entry.schema, 1);
          assert.equal(entry.etag, published.etag);
          assert.deepEqual(entry.config, INVITE_AT_ONCE);
        }
      },
    ],
  ]);
}
