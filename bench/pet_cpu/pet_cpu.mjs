// Idle CPU of the whole application while the pet is on the desktop, against the same
// application with the pet switched off, in interleaved runs.
//
//   (cd tests/e2e && npm ci)          # once: the harness this reuses needs its packages
//   node bench/pet_cpu/pet_cpu.mjs build/bin/corvelle [--runs 3] [--settle 10] [--window 30]
//
// Each run starts the application under a virtual display with a compositing manager, in fresh
// home and XDG folders, with one local pet. The DevTools client disconnects before the settling
// wait, so nothing of the measurement runs inside the application; the figure is the CPU time
// of the application and all its descendants over the window, as a share of one core.

import { resolve } from 'node:path';
import { parseArgs } from 'node:util';

import { WINDOW_URLS, launchApp } from '../../tests/e2e/lib/app.mjs';
import { invoke } from '../../tests/e2e/lib/bridge.mjs';
import { seedLocalPet } from '../../tests/e2e/lib/settings.mjs';
import { cpuShare, measureInterleaved } from '../lib/interleaved.mjs';

const { values, positionals } = parseArgs({
  allowPositionals: true,
  options: {
    runs: { type: 'string', default: '3' },
    settle: { type: 'string', default: '10' },
    window: { type: 'string', default: '30' },
  },
});
const binary = positionals[0];
if (!binary) {
  console.error(
    'usage: node bench/pet_cpu/pet_cpu.mjs <corvelle binary> [--runs N] [--settle S] [--window S]',
  );
  process.exit(2);
}
const runs = Number(values.runs);
const settleMs = Number(values.settle) * 1000;
const windowMs = Number(values.window) * 1000;

// The pet shows at every launch; the second configuration switches it off once started.
const configurations = [
  { name: 'pet shown (idle animation)', petEnabled: true },
  { name: 'pet switched off', petEnabled: false },
];

async function measureOnce(display, logDir, configuration, index) {
  const app = await launchApp({
    binary: resolve(binary),
    display,
    logDir,
    name: `run-${index}`,
    beforeStart: seedLocalPet,
  });
  try {
    await app.page(WINDOW_URLS.pet);
    if (!configuration.petEnabled) {
      const answer = await invoke(await app.page(WINDOW_URLS.main), 'hide_pet');
      if (!answer.ok) {
        throw new Error(`hide_pet: ${JSON.stringify(answer.value)}`);
      }
    }
    await app.disconnect();
    return await cpuShare(app.app.pid, settleMs, windowMs);
  } finally {
    await app.close();
  }
}

await measureInterleaved({ runs, settleMs, windowMs, configurations, measureOnce });
