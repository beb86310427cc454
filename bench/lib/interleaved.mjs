// Whole-application measurements in interleaved runs: each run measures every configuration
// once, under one virtual display, and the medians are printed at the end.

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';

import { stopAllNow } from '../../tests/e2e/lib/processes.mjs';
import { startXvfb } from '../../tests/e2e/lib/xvfb.mjs';
import { median, processTree, treeCpuTicks } from './process_tree.mjs';

const TICKS_PER_SECOND = 100;

// The CPU time of `pid` and all its descendants over `windowMs` after `settleMs`, as a share of
// one core.
export async function cpuShare(pid, settleMs, windowMs) {
  await delay(settleMs);
  const before = treeCpuTicks(pid);
  const started = performance.now();
  await delay(windowMs);
  const ticks = treeCpuTicks(pid) - before;
  const seconds = (performance.now() - started) / 1000;
  return {
    percent: (100 * ticks) / TICKS_PER_SECOND / seconds,
    processes: processTree(pid).length,
  };
}

// `measureOnce(display, logDir, configuration, index)` answers {percent, processes}.
export async function measureInterleaved({ runs, settleMs, windowMs, configurations, measureOnce }) {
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
}
