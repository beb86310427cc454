// The usage heartbeat across runs: quit from the tray, the time of the run waits in
// "app-heartbeat.json" as a closed "quit" batch; the next run offers it again (this build has no
// analytics key, so it is skipped and stays) and continues the sequence in a new usage session.

import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { invoke } from '../lib/bridge.mjs';
import { stop } from '../lib/processes.mjs';
import { group } from '../lib/runner.mjs';
import { CONFIG_FOLDER, seedLocalPet } from '../lib/settings.mjs';
import { chooseExit, trayIcon } from '../lib/tray.mjs';
import { poll, within } from '../lib/wait.mjs';

const WAIT_MS = 15000;
const HOME_KEYS = ['HOME', 'XDG_CONFIG_HOME', 'XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_RUNTIME_DIR', 'TMPDIR'];

function heartbeatFile(env) {
  return join(env.XDG_DATA_HOME, CONFIG_FOLDER, 'app-heartbeat.json');
}

function readHeartbeat(env) {
  const path = heartbeatFile(env);
  return existsSync(path) ? JSON.parse(readFileSync(path, 'utf8')) : null;
}

// The main page's "[analytics] track" lines for "app_heartbeat", as the console gives them.
function watchHeartbeatTracks(page) {
  const lines = [];
  page.on('console', async (message) => {
    if (!message.text().startsWith('[analytics] track')) {
      return;
    }
    const [, detail] = message.args();
    const value = detail ? await detail.jsonValue().catch(() => null) : null;
    if (value?.event === 'app_heartbeat') {
      lines.push(value);
    }
  });
  return lines;
}

// The suite runs without a network, where the browser reports itself offline and the drain
// sends nothing; the page is told it is online, which starts a drain as the real event does.
async function goOnline(page) {
  await page.evaluate(() => {
    Object.defineProperty(Navigator.prototype, 'onLine', { configurable: true, get: () => true });
    window.dispatchEvent(new Event('online'));
  });
}

export function heartbeat(context) {
  return group(
    'the usage heartbeat',
    async () => ({ value: context, release: async () => {} }),
    [
      [
        'a run quit from the tray waits as a quit batch, and the next run continues the sequence',
        async () => {
          const first = await launchApp({ ...context, name: 'heartbeat-first', beforeStart: seedLocalPet });
          let again;
          try {
            await first.page(WINDOW_URLS.main);
            const icon = await poll(WAIT_MS, 'the tray icon', () => trayIcon(context.display));
            const quitAt = Date.now();
            await chooseExit(context.display, icon);
            const status = await within(WAIT_MS, 'the application to exit', first.app.exited);
            assert.deepEqual(status, { code: 0, signal: null });
            const runMs = Date.now() - first.startedAtEpochMs;

            const saved = readHeartbeat(first.env);
            assert.ok(saved, 'app-heartbeat.json was written');
            assert.equal(saved.version, 1);
            const waiting = [...saved.daily.batches, ...saved.pendingSamples];
            const quits = waiting.filter((entry) => entry.reason === 'quit');
            assert.equal(quits.length, 1, JSON.stringify(saved));
            const [quit] = quits;
            assert.ok(quit.durationMs > 0 && quit.durationMs <= runMs, `${quit.durationMs} ms of a ${runMs} ms run`);
            assert.ok(quit.capturedAtMs >= first.startedAtEpochMs && quit.capturedAtMs <= Date.now());
            console.log(`    quit ${quit.durationMs} ms of a ${runMs} ms run (${Date.now() - quitAt} ms to exit)`);
            const sequenceAfterQuit = saved.nextSequence;
            const firstSession = saved.pendingSamples.at(-1)?.usageSessionId;

            await first.disconnect();
            await stop(first.app);
            const env = Object.fromEntries(HOME_KEYS.map((key) => [key, first.env[key]]));
            again = await launchApp({ ...context, name: 'heartbeat-again', env });
            const mainAgain = await again.page(WINDOW_URLS.main);
            // The waiting batch is offered again; without an analytics key it is skipped.
            const tracks = watchHeartbeatTracks(mainAgain);
            await goOnline(mainAgain);
            const batchId = () =>
              readHeartbeat(again.env).daily.batches.find((b) => b.reason === 'quit')?.usageSessionId;
            await poll(WAIT_MS, 'the quit batch to be offered', () =>
              tracks.find((t) => t.properties.usage_session_id === batchId()),
            );
            const offered = tracks.filter((t) => t.properties.usage_session_id === batchId());
            assert.ok(
              offered.every((t) => t.delivery === 'skipped (Amplitude not initialized)'),
              JSON.stringify(offered),
            );
            assert.ok(batchId(), 'the batch still waits in the file');
            // A settling read cuts the time so far under the new usage session.
            const read = await invoke(mainAgain, 'read_app_heartbeat_samples', { settle: true });
            assert.equal(read.ok, true, JSON.stringify(read.value));
            const fresh = read.value.filter((s) => s.sequence >= sequenceAfterQuit);
            assert.ok(fresh.length >= 1, JSON.stringify(read.value));
            assert.notEqual(fresh[0].usageSessionId, firstSession);
            assert.notEqual(fresh[0].usageSessionId, quit.usageSessionId);
            const denied = await invoke(await again.page(WINDOW_URLS.pet), 'read_app_heartbeat_samples', {
              settle: false,
            });
            assert.deepEqual(denied, { ok: false, value: 'main window required' });
          } finally {
            await first.close();
            await again?.close();
          }
        },
      ],
    ],
  );
}
