// The whole application's footprint: start-up times, memory of the whole process tree, its
// processes and its idle CPU with the pet on the desktop, for a baseline (A) and, optionally, a
// configuration given as extra environment (B), in interleaved runs (A, B, A, B, ...).
//
//   (cd tests/e2e && npm ci)          # once: the harness this reuses needs its packages
//   node bench/footprint/run.mjs [APP] [--runs 5] [--settle 30] [--window 30]
//       [--compare ENV=VALUE]... [--backend] [--output-json FILE]
//
// Each run starts the real application under a virtual display of its own (tray host and
// compositing manager, as the end-to-end suite has), in throwaway home and XDG folders with one
// local pet. Until the memory samples are taken the application is only watched from outside:
// /proc for memory and CPU, the X server for the pet panel. Then DevTools attaches to one page
// at a time to read the pages' own timing records (main page load event, the pet page's first
// paint); the CPU windows follow, the first with the pet's default idle animation, the second
// after its page was told it is hidden, which stops the animation.

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createConnection } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { builtBackendUrl, startBackend } from '../../tests/e2e/lib/backend.mjs';
import { buildDirOf, builtApiBaseUrl } from '../../tests/e2e/lib/build_folder.mjs';
import { stopAllNow } from '../../tests/e2e/lib/processes.mjs';
import { startXvfb } from '../../tests/e2e/lib/xvfb.mjs';
import { treeCpuTicks } from '../lib/process_tree.mjs';
import { table } from './report.mjs';
import { launch, pageTimings, stillPet } from './session.mjs';
import { describeKinds, treeSnapshot } from './tree.mjs';

const TICKS_PER_SECOND = 100;
const EARLY_SAMPLE_MS = 5000;
// Lets the application calm down after each DevTools visit before CPU time is counted.
const AFTER_DEVTOOLS_MS = 5000;
const here = dirname(fileURLToPath(import.meta.url));

const USAGE =
  'usage: node bench/footprint/run.mjs [APP] [--app PATH] [--runs N] [--settle S] ' +
  '[--window S] [--compare ENV=VALUE]... [--backend] [--output-json FILE]';

function parseOptions() {
  const { values, positionals } = parseArgs({
    allowPositionals: true,
    options: {
      app: { type: 'string' },
      runs: { type: 'string', default: '5' },
      settle: { type: 'string', default: '30' },
      window: { type: 'string', default: '30' },
      compare: { type: 'string', multiple: true, default: [] },
      backend: { type: 'boolean', default: false },
      'output-json': { type: 'string' },
      help: { type: 'boolean', default: false },
    },
  });
  if (values.help || positionals.length > 1) {
    console.log(USAGE);
    process.exit(values.help ? 0 : 2);
  }
  const number = (name, minimum) => {
    const value = Number(values[name]);
    if (!Number.isFinite(value) || value < minimum) {
      console.error(`--${name} wants a number of at least ${minimum}\n${USAGE}`);
      process.exit(2);
    }
    return value;
  };
  const compare = {};
  for (const assignment of values.compare) {
    const match = /^([A-Za-z_][A-Za-z0-9_]*)=(.*)$/s.exec(assignment);
    if (!match) {
      console.error(`--compare wants ENV=VALUE, not "${assignment}"\n${USAGE}`);
      process.exit(2);
    }
    compare[match[1]] = match[2];
  }
  const settle = number('settle', EARLY_SAMPLE_MS / 1000);
  return {
    binary: resolve(
      values.app ?? positionals[0] ?? join(here, '..', '..', 'build', 'bin', 'corvelle'),
    ),
    runs: Math.floor(number('runs', 1)),
    settleMs: settle * 1000,
    windowMs: number('window', 1) * 1000,
    compare: values.compare.length > 0 ? compare : undefined,
    backend: values.backend,
    outputJson: values['output-json'],
  };
}

// Share of one core the whole tree used over `windowMs` from now.
async function cpuPercent(pid, windowMs) {
  const before = treeCpuTicks(pid);
  const started = performance.now();
  await delay(windowMs);
  const ticks = treeCpuTicks(pid) - before;
  return (100 * ticks) / TICKS_PER_SECOND / ((performance.now() - started) / 1000);
}

function portInUse(url) {
  return new Promise((resolveInUse) => {
    const socket = createConnection({ host: url.hostname, port: Number(url.port || 80) });
    socket.once('connect', () => {
      socket.destroy();
      resolveInUse(true);
    });
    socket.once('error', () => resolveInUse(false));
  });
}

const ms = (value) => (value === null ? '—' : `${value.toFixed(0)} ms`);

async function measureOnce({ binary, display, workDir, name, env, settleMs, windowMs, say }) {
  const session = await launch({ binary, display, workDir, name, env });
  try {
    await session.untilElapsed(EARLY_SAMPLE_MS);
    const early = treeSnapshot(session.pid);
    say(`PSS at ${EARLY_SAMPLE_MS / 1000} s: ${early.pssMiB.toFixed(1)} MiB`);
    await session.untilElapsed(settleMs);
    const settled = treeSnapshot(session.pid);
    say(
      `PSS at ${settleMs / 1000} s: ${settled.pssMiB.toFixed(1)} MiB over ` +
        `${settled.processes} processes (${describeKinds(settled.kinds, { withPss: true })})`,
    );

    const timings = await pageTimings(session);
    const fromExec = (epochMs) => (epochMs === null ? null : epochMs - session.startedAtEpochMs);
    const mainLoadedMs = fromExec(timings.mainLoadedEpochMs);
    const petPaintedMs = fromExec(timings.petPaintedEpochMs);
    const petMappedMs = session.petMappedMs() ?? null;
    // Shown = the panel is mapped and its page has painted, whichever came later.
    const petShownMs =
      petMappedMs === null || petPaintedMs === null ? null : Math.max(petMappedMs, petPaintedMs);
    say(
      `main page loaded ${ms(mainLoadedMs)}, pet shown ${ms(petShownMs)} ` +
        `(panel mapped ${ms(petMappedMs)}, pet page painted ${ms(petPaintedMs)})`,
    );
    if (!timings.petMoving) {
      say('warning: the pet was not moving when the animating window began');
    }

    await delay(AFTER_DEVTOOLS_MS);
    const cpuAnimatingPercent = await cpuPercent(session.pid, windowMs);
    say(`idle CPU, pet animating: ${cpuAnimatingPercent.toFixed(2)} % of one core`);

    await stillPet(session);
    await delay(AFTER_DEVTOOLS_MS);
    const cpuStillPercent = await cpuPercent(session.pid, windowMs);
    say(`idle CPU, pet still: ${cpuStillPercent.toFixed(2)} % of one core`);
    if (session.exited()) {
      throw new Error(`the application exited during the run\n${session.logTail()}`);
    }
    return {
      mainLoadedMs,
      petShownMs,
      petMappedMs,
      petPaintedMs,
      early,
      settled,
      petMovingByDefault: timings.petMoving,
      cpuAnimatingPercent,
      cpuStillPercent,
    };
  } finally {
    await session.close();
  }
}

function describeEnv(env) {
  const entries = Object.entries(env);
  return entries.length === 0 ? 'as launched' : entries.map(([k, v]) => `${k}=${v}`).join(' ');
}

async function main() {
  const options = parseOptions();
  const configurations = [{ key: 'A', env: {}, results: [] }];
  if (options.compare) {
    configurations.push({ key: 'B', env: options.compare, results: [] });
  }
  for (const c of configurations) {
    c.name = c.key;
    console.log(`configuration ${c.key}: ${describeEnv(c.env)}`);
  }

  const workDir = mkdtempSync(join(tmpdir(), 'zorlan-footprint-'));
  let xvfb;
  let backend;
  const cleanUp = () => {
    stopAllNow();
    rmSync(workDir, { recursive: true, force: true });
  };
  process.on('exit', cleanUp);
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.on(signal, () => {
      console.log(`interrupted by ${signal}`);
      process.exit(1);
    });
  }

  try {
    if (options.backend) {
      // The interface was built for one fixed address; a back end anywhere else goes unused. By
      // hand, nobody names it: the build folder's cache does.
      const built = builtApiBaseUrl(buildDirOf(options.binary));
      if (process.env.E2E_API_BASE_URL === undefined && built !== undefined) {
        process.env.E2E_API_BASE_URL = built;
      }
      const url = new URL(builtBackendUrl());
      if (await portInUse(url)) {
        throw new Error(`${url.origin} is in use already (an end-to-end run?); not starting`);
      }
      backend = await startBackend({ logDir: workDir, name: 'backend' });
      console.log(`back end: ${backend.url}`);
    } else {
      console.log('back end: none (the pet page retries its failed fetches)');
    }
    xvfb = await startXvfb();
    console.log(
      `${options.runs} runs per configuration; memory at ${EARLY_SAMPLE_MS / 1000} s and ` +
        `${options.settleMs / 1000} s after exec with no DevTools client attached; page ` +
        `timings read over DevTools afterwards in the same run; CPU over ` +
        `${options.windowMs / 1000} s windows after that`,
    );
    for (let index = 1; index <= options.runs; index += 1) {
      for (const c of configurations) {
        const label = `run ${index}/${options.runs} ${c.key}`;
        console.log(`${label}: starting`);
        const result = await measureOnce({
          binary: options.binary,
          display: xvfb.display,
          workDir,
          name: `run-${index}-${c.key}`,
          env: c.env,
          settleMs: options.settleMs,
          windowMs: options.windowMs,
          say: (text) => console.log(`${label}: ${text}`),
        });
        c.results.push(result);
      }
    }
  } finally {
    await xvfb?.stop();
    await backend?.stop();
  }

  console.log('');
  console.log(`medians over ${options.runs} runs:`);
  console.log(table(configurations, options.settleMs / 1000));
  for (const c of configurations) {
    const seen = [...new Set(c.results.map((r) => describeKinds(r.settled.kinds)))];
    console.log(`${c.key} processes at ${options.settleMs / 1000} s: ${seen.join(' | ')}`);
  }
  console.log(
    'pet shown = the later of the pet panel mapped (X server, polled every 50 ms) and the pet ' +
      "page's first paint; \"still\" = the pet page told it is hidden over DevTools",
  );

  if (options.outputJson) {
    writeFileSync(
      options.outputJson,
      `${JSON.stringify(
        {
          app: options.binary,
          runs: options.runs,
          settleSeconds: options.settleMs / 1000,
          windowSeconds: options.windowMs / 1000,
          backend: Boolean(options.backend),
          configurations: configurations.map(({ key, env, results }) => ({ key, env, results })),
        },
        null,
        2,
      )}\n`,
    );
    console.log(`results: ${options.outputJson}`);
  }
}

main().catch((error) => {
  console.error(`footprint: ${error.stack ?? error}`);
  process.exitCode = 1;
});
