// Whether slow work holds up what a user waits for, measured on the running application:
//
//   (b) the longest wait of a cheap command (get_settings) from the pet page, sampled every
//       10 ms: with nothing under way, while the pet is only dragged (what the drag itself
//       costs the GUI thread), and while six downloads trickle at a byte a second, a 100 MiB
//       upload runs, three sign-ins wait for their browser and the user drags the pet; and how
//       long the end of that drag takes to reach the settings file;
//   quit: the time from SIGTERM to the process being gone with two trickling downloads and a
//       keying run under way, and whether every state file is whole afterwards.
//
//   (cd tests/e2e && npm ci)          # once: the harness this reuses needs its packages
//   E2E_API_BASE_URL=http://127.0.0.1:<backend port> \
//     node bench/lanes/lanes.mjs build/bin/corvelle [--window 20] [--drags 5]
//
// The back end is the local one the build was configured for (its port must be free).

import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { parseArgs } from 'node:util';

import { WINDOW_URLS, launchApp } from '../../tests/e2e/lib/app.mjs';
import { startBackend } from '../../tests/e2e/lib/backend.mjs';
import { invoke } from '../../tests/e2e/lib/bridge.mjs';
import { fakeBrowser } from '../../tests/e2e/lib/fake_browser.mjs';
import { stopAllNow } from '../../tests/e2e/lib/processes.mjs';
import { CONFIG_FOLDER, grantDeviceFolders, seedLocalPet } from '../../tests/e2e/lib/settings.mjs';
import { poll, within } from '../../tests/e2e/lib/wait.mjs';
import { moveTo, visibleWindowsTitled, xdotool } from '../../tests/e2e/lib/x11.mjs';
import { brokenStateFiles, keyingUnderWay, startPetAssetDownload, stateFiles } from '../../tests/e2e/lib/work_in_flight.mjs';
import { startXvfb } from '../../tests/e2e/lib/xvfb.mjs';

const { values, positionals } = parseArgs({
  allowPositionals: true,
  options: {
    window: { type: 'string', default: '20' },
    drags: { type: 'string', default: '5' },
  },
});
const binary = positionals[0];
if (!binary) {
  console.error('usage: node bench/lanes/lanes.mjs <corvelle binary> [--window S] [--drags N]');
  process.exit(2);
}
const windowMs = Number(values.window) * 1000;
const drags = Number(values.drags);

const WAIT_MS = 30000;
const PET_TITLE = '^Corvelle Pet$';
const BAND = 88;
const UPLOAD_BYTES = 100 * 1024 * 1024;
const QUIT_LIMIT_MS = 30000;

function startedFetch(page, name, args) {
  invoke(page, name, args, 600000).catch(() => {});
}

function download(page, url, slot, kind) {
  startPetAssetDownload(page, { url, slot, kind, operationId: `bench-${slot}-${Date.now()}`, timeoutMs: 600000 });
}

// Samples get_settings every 10 ms for `durationMs` in the page; answers the waits in ms.
function sampleCheapCommand(page, durationMs) {
  return page.evaluate(async (duration) => {
    const bridge = await window.__zorlanBridge;
    const once = () =>
      new Promise((resolve) => {
        const id = `bench-${performance.now()}-${Math.random()}`;
        const started = performance.now();
        function answered(callId) {
          if (callId === id) {
            bridge.answered.disconnect(answered);
            resolve(performance.now() - started);
          }
        }
        bridge.answered.connect(answered);
        bridge.invoke(id, 'get_settings', '{}');
      });
    const waits = [];
    const end = performance.now() + duration;
    while (performance.now() < end) {
      waits.push(await once());
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    return waits;
  }, durationMs);
}

function savedPosition(env) {
  try {
    const text = readFileSync(join(env.XDG_CONFIG_HOME, CONFIG_FOLDER, 'settings.json'), 'utf8');
    return JSON.parse(text).petPosition ?? null;
  } catch {
    return undefined; // between the temporary file and its rename
  }
}

async function petWindow(display) {
  const [pet] = await visibleWindowsTitled(display, PET_TITLE);
  return pet;
}

// Drags the pet by `dx` and answers the time from the release to the settings file holding the
// stage's new place, in ms.
async function dragOnce(display, env, dx) {
  const pet = await poll(WAIT_MS, 'the pet window', () => petWindow(display));
  const from = { x: pet.x + Math.floor(pet.width / 2), y: pet.y + BAND + Math.floor(pet.width * 0.7) };
  await xdotool(display, ['mousemove', String(from.x), String(from.y), 'mousedown', '1']);
  for (let step = 1; step <= 12; step += 1) {
    await moveTo(display, { x: from.x + Math.round((dx * step) / 12), y: from.y });
  }
  await delay(300);
  const moved = await petWindow(display);
  const stage = { x: moved.x, y: moved.y + BAND };
  await xdotool(display, ['mouseup', '1']);
  const released = performance.now();
  await poll(WAIT_MS, `petPosition ${JSON.stringify(stage)} in the settings`, () => {
    const saved = savedPosition(env);
    return saved?.x === stage.x && saved?.y === stage.y ? true : undefined;
  }, 2);
  return performance.now() - released;
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

function describe(waits) {
  const sorted = [...waits].sort((a, b) => a - b);
  return `${waits.length} samples, median ${percentile(sorted, 50).toFixed(1)} ms, ` +
    `p99 ${percentile(sorted, 99).toFixed(1)} ms, longest ${sorted.at(-1).toFixed(1)} ms`;
}

async function underLoad(context) {
  const { display, logDir, root } = context;
  const backend = await startBackend({ logDir, name: 'bench-backend' });
  const browser = fakeBrowser();
  const granted = join(root, 'granted');
  rmSync(granted, { recursive: true, force: true });
  mkdirSync(granted, { recursive: true });
  writeFileSync(join(granted, 'large.bin'), Buffer.alloc(UPLOAD_BYTES, 7));
  const app = await launchApp({
    binary: resolve(binary),
    display,
    logDir,
    name: 'bench-load',
    env: browser.env,
    beforeStart: (env) => {
      seedLocalPet(env);
      grantDeviceFolders(env, [granted]);
      browser.beforeStart(env);
    },
  });
  try {
    const main = await app.page(WINDOW_URLS.main);
    const petPage = await app.page(WINDOW_URLS.pet);
    await poll(WAIT_MS, 'the pet window', () => petWindow(display));
    const quiet = await sampleCheapCommand(petPage, 3000);
    console.log(`pet page, nothing else under way: ${describe(quiet)}`);
    // The drags alone, for what the window's own moves cost the GUI thread.
    const dragging = sampleCheapCommand(petPage, 4000);
    for (let i = 0; i < 2; i += 1) {
      await dragOnce(display, app.env, i % 2 === 0 ? -150 : 150);
      await delay(500);
    }
    console.log(`pet page while the pet is dragged, nothing else under way: ${describe(await dragging)}`);

    for (let i = 0; i < 6; i += 1) {
      const path = `/media/pets/mochi/trickle-${i}.png`;
      await backend.trickle(path);
      download(main, `${backend.url}${path}`, `pose-${i}`, 'pose_image');
    }
    const token = await backend.issueToken('bench');
    startedFetch(main, 'device_fs_upload', {
      args: { path: join(granted, 'large.bin') },
      grantedRoots: [granted],
      bucket: 'bench-bucket',
      uid: 'bench',
      idToken: token,
    });
    startedFetch(main, 'start_google_oauth', { config: { clientId: 'bench', clientSecret: 'bench' } });
    startedFetch(main, 'start_apple_oauth', { config: { serverBaseUrl: backend.url } });
    startedFetch(main, 'start_facebook_oauth', { config: { serverBaseUrl: backend.url } });
    await delay(1000);

    const sampling = sampleCheapCommand(petPage, windowMs);
    const saves = [];
    for (let i = 0; i < drags; i += 1) {
      saves.push(await dragOnce(display, app.env, i % 2 === 0 ? -150 : 150));
      await delay(500);
    }
    const waits = await sampling;
    console.log(`(b) pet page under load: ${describe(waits)}`);
    const sortedSaves = [...saves].sort((a, b) => a - b);
    console.log(`(b) drag end saved: ${saves.map((ms) => ms.toFixed(0)).join(', ')} ms ` +
      `(longest ${sortedSaves.at(-1).toFixed(0)} ms)`);

    // Eight location requests from the Ask page (no fix comes under the test display; each
    // waits its 22 s), then a settings page's question.
    const ask = await app.page(WINDOW_URLS.ask);
    for (let i = 0; i < 8; i += 1) {
      startedFetch(ask, 'get_assistant_location', {});
    }
    await delay(500);
    const asked = performance.now();
    const access = await invoke(main, 'get_device_access', {}, 60000);
    console.log(`eight location requests waiting: get_device_access answered ` +
      `${access.ok ? 'ok' : 'refused'} after ${(performance.now() - asked).toFixed(0)} ms`);
  } finally {
    await app.close();
    await backend.stop();
    browser.remove?.();
  }
}

async function quitInFlight(context) {
  const { display, logDir } = context;
  const backend = await startBackend({ logDir, name: 'bench-backend-quit' });
  const app = await launchApp({
    binary: resolve(binary),
    display,
    logDir,
    name: 'bench-quit',
    beforeStart: seedLocalPet,
  });
  try {
    const main = await app.page(WINDOW_URLS.main);
    for (const slot of ['sit', 'sleep']) {
      await backend.trickle(`/media/pets/mochi/${slot}.png`);
      download(main, `${backend.url}/media/pets/mochi/${slot}.png`, slot, 'pose_image');
    }
    download(main, `${backend.url}/media/pets/mochi/idle.mp4`, 'idle', 'transition_video');
    const keying = await poll(60000, 'the keying run', () => (keyingUnderWay(app.app.pid) ? true : undefined))
      .catch(() => false);
    const signalled = performance.now();
    process.kill(app.app.pid, 'SIGTERM');
    const gone = await within(QUIT_LIMIT_MS, 'the exit', app.app.exited).then(() => true, () => false);
    const when = gone
      ? `gone ${((app.app.exitedAt - signalled) / 1000).toFixed(2)} s after SIGTERM (2 s of it the grace period)`
      : `still running ${QUIT_LIMIT_MS / 1000} s after SIGTERM`;
    const files = stateFiles(app.env);
    const broken = brokenStateFiles(files);
    console.log(`quit: ${when}, keying ${keying ? 'was' : 'was not seen'} under way; ` +
      `${files.length} state files, ` +
      `${broken.length === 0 ? 'all whole' : `broken: ${broken.join(', ')}`}`);
  } finally {
    await app.close();
    await backend.stop();
  }
}

process.on('exit', stopAllNow);
const logDir = mkdtempSync(join(tmpdir(), 'zorlan-bench-lanes-'));
const xvfb = await startXvfb();
try {
  await underLoad({ display: xvfb.display, logDir, root: logDir });
  await quitInFlight({ display: xvfb.display, logDir });
} finally {
  await xvfb.stop();
  console.log(`logs: ${logDir}`);
}
