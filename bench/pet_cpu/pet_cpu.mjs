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

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { parseArgs } from 'node:util';

import { WINDOW_URLS, launchApp } from '../../tests/e2e/lib/app.mjs';
import { invoke } from '../../tests/e2e/lib/bridge.mjs';
import { stopAllNow } from '../../tests/e2e/lib/processes.mjs';
import { seedLocalPet } from '../../tests/e2e/lib/settings.mjs';
import { startXvfb } from '../../tests/e2e/lib/xvfb.mjs';
import { median, processTree, treeCpuTicks } from '../lib/process_tree.mjs';

const TICKS_PER_SECOND = 100;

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
    await delay(settleMs);
    const before = treeCpuTicks(app.app.pid);
    const started = performance.now();
    await delay(windowMs);
    const ticks = treeCpuTicks(app.app.pid) - before;
    const seconds = (performance.now() - started) / 1000;
    return {
      percent: (100 * ticks) / TICKS_PER_SECOND / seconds,
      processes: processTree(app.app.pid).length,
    };
  } finally {
    await app.close();
  }
}

process.on('exit', stopAllNow);
const logDir = mkdtempSync(join(tmpdir(), 'zorlan-bench-'));
const xvfb = await startXvfb();
const results = new Map(configurations.map((c) => [c.name, []]));
try {
  for (let index = 1; index <= runs; index += 1) {
    for (const configuration of configurations) {
      const result = await measureOnce(xvfb.display, logDir, configuration, index);
      results.get(configuration.name).push(result.percent);
      console.log(
        `run ${index}, ${configuration.name}: ${result.percent.toFixed(2)} % of one core ` +
          `over ${result.processes} processes`,
      );
    }
  }
} finally {
  await xvfb.stop();
  rmSync(logDir, { recursive: true, force: true });
}
console.log(`median over ${runs} runs, ${windowMs / 1000} s each after ${settleMs / 1000} s:`);
for (const [name, percents] of results) {
  console.log(`  ${name}: ${median(percents).toFixed(2)} % of one core`);
}
