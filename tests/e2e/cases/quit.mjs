// Termination by signal: every window hears that the application is quitting, then it leaves
// after a grace period, or at once when asked a second time; downloads and keying under way do
// not hold it up, and its state files are whole afterwards.

import assert from 'node:assert/strict';
import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { startBackend } from '../lib/backend.mjs';
import { captureEvents } from '../lib/bridge.mjs';
import { group } from '../lib/runner.mjs';
import { seedLocalPet } from '../lib/settings.mjs';
import { poll, within } from '../lib/wait.mjs';
import { brokenStateFiles, keyingUnderWay, startPetAssetDownload, stateFiles } from '../lib/work_in_flight.mjs';

const QUIT_EVENT = 'app://quit-requested';
const EXIT_TIMEOUT_MS = 15000;

async function launchListening(context, name) {
  const app = await launchApp({ ...context, name });
  try {
    const captures = {};
    for (const [label, url] of Object.entries(WINDOW_URLS)) {
      captures[label] = await captureEvents(await app.page(url));
    }
    return { app, captures };
  } catch (error) {
    await app.close();
    throw error;
  }
}

function exitOf(app) {
  return within(EXIT_TIMEOUT_MS, 'the application to exit', app.app.exited);
}

function secondsSince(start, end) {
  return (end - start) / 1000;
}

const GRACE_S = 2;
// After the grace period the process is gone within this, whatever is under way.
const EXIT_AFTER_GRACE_S = 2;
const KEYING_WAIT_MS = 60000;

export function quit(context) {
  return group(
    'quitting on SIGTERM',
    async () => ({ value: context, release: async () => {} }),
    [
      [
        'SIGTERM tells every window once, then exits 0 after the grace period',
        async () => {
          const { app, captures } = await launchListening(context, 'sigterm-once');
          try {
            const signalled = performance.now();
            process.kill(app.app.pid, 'SIGTERM');
            const status = await exitOf(app);
            assert.deepEqual(status, { code: 0, signal: null });
            const elapsed = secondsSince(signalled, app.app.exitedAt);
            const seen = `exited ${elapsed.toFixed(2)} s after SIGTERM`;
            console.log(`    ${seen}`);
            // The lower bound is the point; the upper one only leaves room for a slow machine.
            assert.ok(elapsed >= 1.5 && elapsed <= 8, seen);
            for (const [label, capture] of Object.entries(captures)) {
              assert.deepEqual(
                capture.named(QUIT_EVENT).map((event) => event.payloadJson),
                ['null'],
                `${QUIT_EVENT} in ${label}`,
              );
            }
          } finally {
            await app.close();
          }
        },
      ],
      [
        'a second SIGTERM during the grace period exits 0 at once',
        async () => {
          const { app, captures } = await launchListening(context, 'sigterm-twice');
          try {
            const signalled = performance.now();
            process.kill(app.app.pid, 'SIGTERM');
            // The first request has been handled once its event reached a page.
            await captures.main.waitFor(QUIT_EVENT, EXIT_TIMEOUT_MS);
            assert.equal(app.app.exitedAt, undefined, 'still running after the first SIGTERM');
            const secondSignalled = performance.now();
            process.kill(app.app.pid, 'SIGTERM');
            const status = await exitOf(app);
            assert.deepEqual(status, { code: 0, signal: null });
            const elapsed = secondsSince(signalled, app.app.exitedAt);
            const afterSecond = secondsSince(secondSignalled, app.app.exitedAt);
            const seen = `exited ${elapsed.toFixed(2)} s after the first SIGTERM, ${afterSecond.toFixed(2)} s after the second`;
            console.log(`    ${seen}`);
            // Without the second signal the exit would wait for the 2 s grace period.
            assert.ok(afterSecond < 1.5 && elapsed < 2, seen);
            assert.equal(captures.main.named(QUIT_EVENT).length, 1, `one ${QUIT_EVENT} in main`);
          } finally {
            await app.close();
          }
        },
      ],
      [
        'downloads and keying under way do not hold up the exit, and the state files are whole',
        async () => {
          const backend = await startBackend({ logDir: context.logDir, name: 'backend-quit' });
          const app = await launchApp({ ...context, name: 'quit-in-flight', beforeStart: seedLocalPet });
          try {
            const main = await app.page(WINDOW_URLS.main);
            // Two downloads whose server sends a byte a second, and a video that is keyed.
            for (const slot of ['sit', 'sleep']) {
              await backend.trickle(`/media/pets/mochi/${slot}.png`);
              startPetAssetDownload(main, {
                url: `${backend.url}/media/pets/mochi/${slot}.png`,
                slot,
                kind: 'pose_image',
                operationId: `e2e-quit-${slot}`,
              });
            }
            startPetAssetDownload(main, {
              url: `${backend.url}/media/pets/mochi/idle.mp4`,
              slot: 'idle',
              kind: 'transition_video',
              operationId: 'e2e-quit-idle',
            });
            await poll(KEYING_WAIT_MS, 'the video to be keyed', () =>
              keyingUnderWay(app.app.pid) ? true : undefined,
            );
            assert.equal((await backend.received('/media/pets/mochi/sit.png')).length, 1);

            const signalled = performance.now();
            process.kill(app.app.pid, 'SIGTERM');
            const status = await exitOf(app);
            assert.deepEqual(status, { code: 0, signal: null });
            const elapsed = secondsSince(signalled, app.app.exitedAt);
            const seen = `exited ${elapsed.toFixed(2)} s after SIGTERM with two downloads and a keying run under way`;
            console.log(`    ${seen}`);
            assert.ok(elapsed <= GRACE_S + EXIT_AFTER_GRACE_S, seen);

            const files = stateFiles(app.env);
            assert.ok(files.some((path) => path.endsWith('settings.json')), files.join(', '));
            assert.deepEqual(brokenStateFiles(files), [], 'every state file is whole');
          } finally {
            await app.close();
            await backend.stop();
          }
        },
      ],
    ],
  );
}
