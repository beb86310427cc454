// The main page's one chance to reload a pet page that loaded but never announced a pet. The
// real pet page reports at once, so the failure is staged with the engine's own switch: the pet
// page is reloaded with its scripts turned off, as a page whose bundle never ran.

import assert from 'node:assert/strict';
import { setTimeout as delay } from 'node:timers/promises';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { invoke } from '../lib/bridge.mjs';
import { group } from '../lib/runner.mjs';
import { seedLocalPet } from '../lib/settings.mjs';
import { poll } from '../lib/wait.mjs';

const WAIT_MS = 15000;
// The cool-down after a pet page load, and a margin for a loaded machine.
const COOLDOWN_MS = 15000;
const ONLY_MAIN = 'Only Main can recover Pet bootstrap';
// The main page's watch looks again once the pet page's cool-down has passed.
const WATCH_QUIET_MS = 40000;

const TEXTS = { accountKey: 'anonymous', petId: 'mochi', assetStateId: '00e2e001' };

function prepare(page) {
  return invoke(page, 'prepare_pet_bootstrap_recovery', TEXTS);
}

function recover(page, ticket) {
  return invoke(page, 'recover_pet_bootstrap', { ticket, ...TEXTS });
}

// The id of the document the page shows; every load, whoever asked for it, makes a new one.
async function documentId(cdp) {
  const { frameTree } = await cdp.send('Page.getFrameTree');
  return frameTree.frame.loaderId;
}

function nextDocument(cdp, before, what) {
  return poll(WAIT_MS, what, async () => {
    const now = await documentId(cdp);
    return now !== before ? now : undefined;
  });
}

export function petRecovery(context) {
  return group(
    'pet bootstrap recovery',
    async () => {
      const app = await launchApp({ ...context, name: 'pet-recovery', beforeStart: seedLocalPet });
      return { value: { ...context, app }, release: () => app.close() };
    },
    [
      [
        'only the main page may prepare or redeem a recovery',
        async ({ app }) => {
          for (const url of [WINDOW_URLS.ask, WINDOW_URLS.pet]) {
            const page = await app.page(url);
            assert.deepEqual(await prepare(page), { ok: false, value: ONLY_MAIN }, url);
            assert.deepEqual(await recover(page, 1), { ok: false, value: ONLY_MAIN }, url);
          }
        },
      ],
      [
        'a pet page that came up is not reloaded',
        async ({ app }) => {
          const main = await app.page(WINDOW_URLS.main);
          // Once the page has announced its render, there is nothing to recover.
          await poll(WAIT_MS, 'the pet page to report', async () => {
            const answer = await prepare(main);
            assert.equal(answer.ok, true, JSON.stringify(answer.value));
            return answer.value.status === 'unavailable' ? true : undefined;
          });
        },
      ],
      [
        'a pet page that never reports is reloaded once, after its cool-down',
        async ({ app }) => {
          const main = await app.page(WINDOW_URLS.main);
          const petPage = await app.page(WINDOW_URLS.pet);
          // The main page's own watch has seen the pet page come up and gone quiet, so the
          // silent page staged here is left to this case's calls.
          await poll(WATCH_QUIET_MS, "the main page's bootstrap watch to go quiet", async () =>
            (await main.evaluate(() => document.body.dataset.petBootstrap)) === 'idle'
              ? true
              : undefined,
          );
          const cdp = await petPage.context().newCDPSession(petPage);
          await cdp.send('Emulation.setScriptExecutionDisabled', { value: true });
          const first = await documentId(cdp);
          await cdp.send('Page.reload');
          const silent = await nextDocument(cdp, first, 'the silent pet page');

          const deferred = await prepare(main);
          assert.equal(deferred.ok, true, JSON.stringify(deferred.value));
          assert.deepEqual(Object.keys(deferred.value), ['status', 'retryAfterMs']);
          assert.equal(deferred.value.status, 'deferred');
          const wait = deferred.value.retryAfterMs;
          assert.ok(Number.isInteger(wait) && wait >= 1 && wait <= COOLDOWN_MS, `wait ${wait}`);
          await delay(wait);

          const ready = await poll(WAIT_MS, 'a ticket', async () => {
            const answer = await prepare(main);
            assert.equal(answer.ok, true, JSON.stringify(answer.value));
            return answer.value.status === 'ready' ? answer.value : undefined;
          });
          assert.deepEqual(Object.keys(ready), ['status', 'ticket']);
          assert.ok(Number.isInteger(ready.ticket) && ready.ticket >= 1, `ticket ${ready.ticket}`);
          assert.equal(await documentId(cdp), silent, 'no reload before the ticket is redeemed');

          assert.deepEqual(await recover(main, ready.ticket), { ok: true, value: true });
          await nextDocument(cdp, silent, 'the pet page reloaded by the native side');

          // The reloaded page is as silent as the last one, yet no second chance is given; the
          // redeemed ticket is spent too.
          assert.deepEqual(await prepare(main), { ok: true, value: { status: 'unavailable' } });
          assert.deepEqual(await recover(main, ready.ticket), { ok: true, value: false });
          await cdp.send('Emulation.setScriptExecutionDisabled', { value: false });
          await cdp.detach();
        },
      ],
    ],
  );
}
