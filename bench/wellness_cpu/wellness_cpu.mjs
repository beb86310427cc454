// CPU of the whole application with the fullscreen overlay hidden, against the same application
// during a wellness break that plays the companion's clips, in interleaved runs.
//
//   (cd tests/e2e && npm ci)          # once: the harness this reuses needs its packages
//   node bench/wellness_cpu/wellness_cpu.mjs build/bin/corvelle [--runs 3] [--settle 5] [--window 30]
//
// Each run starts the local back end and the application under a virtual display, in fresh home
// and XDG folders with one local pet, and caches the pet's stretch clips from the back end as the
// pet's media flow does. A break is announced and released from the pet page with those clips
// repeated for longer than the window; the DevTools client disconnects before the settling wait,
// so nothing of the measurement runs inside the application. The figure is the CPU time of the
// application and all its descendants over the window, as a share of one core.

import { resolve } from 'node:path';
import { parseArgs } from 'node:util';

import { WINDOW_URLS, launchApp } from '../../tests/e2e/lib/app.mjs';
import { startBackend } from '../../tests/e2e/lib/backend.mjs';
import { invoke } from '../../tests/e2e/lib/bridge.mjs';
import { seedLocalPet } from '../../tests/e2e/lib/settings.mjs';
import { breakPresented, cachePetClip } from '../../tests/e2e/lib/wellness.mjs';
import { cpuShare, measureInterleaved } from '../lib/interleaved.mjs';
const STRETCH = ['30-tr-sit-to-stretch', '31-idle-stretch-subtle', '31-idle-stretch-subtle'];
// The back end's clips last 2 s each.
const CLIP_SECONDS = 2;

const { values, positionals } = parseArgs({
  allowPositionals: true,
  options: {
    runs: { type: 'string', default: '3' },
    settle: { type: 'string', default: '5' },
    window: { type: 'string', default: '30' },
  },
});
const binary = positionals[0];
if (!binary) {
  console.error(
    'usage: node bench/wellness_cpu/wellness_cpu.mjs <corvelle binary> [--runs N] [--settle S] [--window S]',
  );
  process.exit(2);
}
const runs = Number(values.runs);
const settleMs = Number(values.settle) * 1000;
const windowMs = Number(values.window) * 1000;

const configurations = [
  { name: 'overlay hidden', breakPlaying: false },
  { name: 'break playing the pet clips', breakPlaying: true },
];

async function answer(page, name, args, timeoutMs) {
  const reply = await invoke(page, name, args, timeoutMs);
  if (!reply.ok) {
    throw new Error(`${name}: ${JSON.stringify(reply.value)}`);
  }
  return reply.value;
}

async function cacheStretchClips(main, backend, env) {
  const paths = new Map();
  for (const slot of new Set(STRETCH)) {
    paths.set(slot, await cachePetClip(main, backend, env, slot));
  }
  return (slot) => paths.get(slot);
}

// Announces and releases a break long enough to cover the settling wait and the window.
async function startLongBreak(app, petPage, pathOf) {
  const seconds = (settleMs + windowMs) / 1000 + 15;
  const rounds = Math.ceil(seconds / (CLIP_SECONDS * STRETCH.length));
  const videoPaths = Array.from({ length: rounds }, () => STRETCH.map(pathOf)).flat();
  const generation = await answer(petPage, 'show_wellness', {
    eventId: 'stretch',
    petId: 'mochi',
    title: 'Stretch',
    description: 'A long break for the measurement.',
    videoPaths,
  });
  await answer(petPage, 'release_wellness_presentation', { generation });
  await app.page(WINDOW_URLS.screensaver);
  await breakPresented(await app.page(WINDOW_URLS.main), generation, 30000);
}

async function measureOnce(display, logDir, configuration, index) {
  const backend = await startBackend({ logDir, name: `backend-${index}` });
  try {
    const app = await launchApp({
      binary: resolve(binary),
      display,
      logDir,
      name: `run-${index}`,
      loadAllPages: false,
      beforeStart: seedLocalPet,
    });
    try {
      const main = await app.page(WINDOW_URLS.main);
      const petPage = await app.page(WINDOW_URLS.pet);
      // Both configurations cache the clips, so the work before the window is the same.
      const pathOf = await cacheStretchClips(main, backend, app.env);
      if (configuration.breakPlaying) {
        await startLongBreak(app, petPage, pathOf);
      }
      await app.disconnect();
      return await cpuShare(app.app.pid, settleMs, windowMs);
    } finally {
      await app.close();
    }
  } finally {
    await backend.stop();
  }
}

await measureInterleaved({ runs, settleMs, windowMs, configurations, measureOnce });
