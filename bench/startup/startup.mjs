// Startup benchmark: time from launch to the main page's load, and the proportional set size of
// the whole process tree once the application has settled.
//
//   (cd tests/e2e && npm ci)          # once: the harness this reuses needs its packages
//   node bench/startup/startup.mjs build/bin/corvelle [--runs 5] [--settle 5]
//
// Each run starts the application under a virtual display of its own, in fresh home and XDG
// folders. The load time is read from the page's own navigation timing, so polling does not
// blur it. The DevTools client disconnects before the settling wait, and the memory is the sum
// of "Pss:" in /proc/<pid>/smaps_rollup over the application and all its descendants (the web
// engine's helper processes).

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { parseArgs } from 'node:util';

import { WINDOW_URLS, launchApp } from '../../tests/e2e/lib/app.mjs';
import { median, processTree, pssKiB } from '../lib/process_tree.mjs';
import { stopAllNow } from '../../tests/e2e/lib/processes.mjs';
import { startXvfb } from '../../tests/e2e/lib/xvfb.mjs';

const { values, positionals } = parseArgs({
  allowPositionals: true,
  options: {
    runs: { type: 'string', default: '5' },
    settle: { type: 'string', default: '5' },
  },
});
const binary = positionals[0];
if (!binary) {
  console.error('usage: node bench/startup/startup.mjs <corvelle binary> [--runs N] [--settle S]');
  process.exit(2);
}
const runs = Number(values.runs);
const settleMs = Number(values.settle) * 1000;

async function measureOnce(display, logDir, index) {
  const app = await launchApp({ binary: resolve(binary), display, logDir, name: `run-${index}` });
  try {
    const page = await app.page(WINDOW_URLS.main);
    await page.waitForFunction(
      () => performance.getEntriesByType('navigation')[0]?.loadEventEnd > 0,
      null,
      { timeout: 30000 },
    );
    const loadedAtEpochMs = await page.evaluate(
      () => performance.timeOrigin + performance.getEntriesByType('navigation')[0].loadEventEnd,
    );
    await app.disconnect();
    await delay(settleMs);
    const tree = processTree(app.app.pid);
    const pss = tree.reduce((sum, pid) => sum + pssKiB(pid), 0);
    return {
      loadMs: loadedAtEpochMs - app.startedAtEpochMs,
      pssMiB: pss / 1024,
      processes: tree.length,
    };
  } finally {
    await app.close();
  }
}

process.on('exit', stopAllNow);
const logDir = mkdtempSync(join(tmpdir(), 'zorlan-bench-'));
const xvfb = await startXvfb();
const results = [];
try {
  for (let index = 1; index <= runs; index += 1) {
    const result = await measureOnce(xvfb.display, logDir, index);
    results.push(result);
    console.log(
      `run ${index}: main page loaded ${result.loadMs.toFixed(0)} ms after launch, ` +
        `${result.pssMiB.toFixed(1)} MiB PSS over ${result.processes} processes`,
    );
  }
} finally {
  await xvfb.stop();
  rmSync(logDir, { recursive: true, force: true });
}
console.log(`median over ${runs} runs:`);
console.log(`  launch to main page load: ${median(results.map((r) => r.loadMs)).toFixed(0)} ms`);
console.log(
  `  PSS after ${settleMs / 1000} s: ${median(results.map((r) => r.pssMiB)).toFixed(1)} MiB`,
);
