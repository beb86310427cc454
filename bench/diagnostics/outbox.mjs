// Diagnostic record building and outbox appends: 10,000 playback-sized records built and
// appended to one outbox (which trims itself at 1,000 items), over an in-memory storage.
//
//   node bench/diagnostics/outbox.mjs [--records 10000] [--runs 5]
//
// The interface's TypeScript modules are loaded through Vite from web/ (its packages must be
// installed). Times are wall-clock medians of the runs, in milliseconds.

import { parseArgs } from 'node:util';
import { performance } from 'node:perf_hooks';

import { median } from '../lib/process_tree.mjs';
import { webModules } from '../lib/web_modules.mjs';

const { values } = parseArgs({
  options: {
    records: { type: 'string', default: '10000' },
    runs: { type: 'string', default: '5' },
  },
});
const count = Number(values.records);
const runs = Number(values.runs);
if (!Number.isInteger(count) || count < 1 || !Number.isInteger(runs) || runs < 1) {
  console.error('--records and --runs take positive integers');
  process.exit(2);
}

const server = await webModules();

try {
  const { buildRecord } = await server.load('/src/frame/diagnostics/record.ts');
  const { createOutbox } = await server.load('/src/frame/diagnostics/outbox.ts');
  const { memoryArea } = await server.load('/src/frame/diagnostics/testing/memoryArea.ts');

  const now = Date.now();
  // A playback diagnostic of a typical size: a dozen texts and numbers, a candidate list, one
  // unknown field to drop.
  const properties = (index) => ({
    signal: 'active_stalled',
    reason_code: 'no_frames',
    stage: 'playback',
    pet_id: `pet-${index % 7}`,
    attempt_id: `attempt-${index}`,
    webview_route: 'pet',
    active_clip: 'idle_loop',
    media_time_ms: index * 16.7,
    ready_state: 3,
    network_state: 2,
    paused: false,
    seeking: false,
    occurred_at_ms: now,
    failed_candidates: [
      { clip: 'idle_loop', reason_code: 'decode', alpha_probe: null, error_detail: 'x' },
    ],
    recent_clips: ['idle_loop', 'walk', 'sit'],
    unknown_field: 'dropped',
  });
  const inputs = Array.from({ length: count }, (_, index) => properties(index));
  let id = 0;
  const newId = () => `00000000-0000-4000-8000-${(++id).toString(16).padStart(12, '0')}`;

  const build = () =>
    inputs.map((input) =>
      buildRecord({ name: 'media_playback_diagnostic', properties: input, accountUid: 'uid-1', occurredAt: now, newId }),
    );

  const buildTimes = [];
  const appendTimes = [];
  let stored = 0;
  for (let run = 0; run < runs; run += 1) {
    let started = performance.now();
    const records = build();
    buildTimes.push(performance.now() - started);

    const area = memoryArea();
    const outbox = createOutbox({ area, key: 'outbox', now: () => now, send: () => new Promise(() => {}) });
    started = performance.now();
    for (const record of records) {
      outbox.enqueue(record);
    }
    // The queue is written at the end of the task; include that write.
    await Promise.resolve();
    appendTimes.push(performance.now() - started);
    stored = outbox.size;
  }
  const perRecord = (ms) => ((ms * 1000) / count).toFixed(2);
  console.log(`records: ${count}, runs: ${runs}, kept in the outbox: ${stored}`);
  console.log(`build:  median ${median(buildTimes).toFixed(1)} ms (${perRecord(median(buildTimes))} µs per record)`);
  console.log(`append: median ${median(appendTimes).toFixed(1)} ms (${perRecord(median(appendTimes))} µs per record)`);
} finally {
  await server.close();
}
