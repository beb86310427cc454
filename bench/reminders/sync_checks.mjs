// The interface's side of one sync exchange of a long-lived account (10,000 reminders, 50,000
// history records, as the C++ reminder_sync_bench measures the native side): the server's
// snapshot parsed and checked, the arguments written for the native command, and the native
// answer (the whole account) parsed and checked again, as the main window does each time.
//
//   node bench/reminders/sync_checks.mjs [--reminders 10000] [--records 50000] [--runs 3]
//
// The interface's modules are loaded through Vite from web/ (its packages must be installed).
// Times are wall-clock medians of the runs, in milliseconds.

import { parseArgs } from 'node:util';
import { performance } from 'node:perf_hooks';

import { median } from '../lib/process_tree.mjs';
import { webModules } from '../lib/web_modules.mjs';

const { values } = parseArgs({
  options: {
    reminders: { type: 'string', default: '10000' },
    records: { type: 'string', default: '50000' },
    runs: { type: 'string', default: '3' },
  },
});
const reminderCount = Number(values.reminders);
const recordCount = Number(values.records);
const runs = Number(values.runs);
if (![reminderCount, recordCount, runs].every((value) => Number.isInteger(value) && value > 0)) {
  console.error('--reminders, --records and --runs take positive integers');
  process.exit(2);
}

const uuid = (kind, n) => `${n.toString(16).padStart(8, '0')}-0000-4000-8000-${kind.charCodeAt(0).toString(16).padStart(12, '0')}`;
const content = 'x'.repeat(100);
const revision = { content, triggerAt: '2026-03-01T09:30:00.000Z', scheduleGeneration: 1, acknowledgedScheduleGeneration: null };
const reminders = Array.from({ length: reminderCount }, (_, i) => ({
  id: uuid('r', i),
  ...revision,
  source: { kind: 'ask', sourceRef: 'conversation', originPetId: null },
  createdAt: '2026-01-01T00:00:00.000Z',
  updatedAt: '2026-01-02T00:00:00.000Z',
}));
const modificationRecords = Array.from({ length: recordCount }, (_, i) => ({
  operationId: uuid('o', i),
  reminderId: uuid('r', i % reminderCount),
  action: 'edit',
  actor: { kind: 'user', actorRef: null },
  result: revision,
  createdAt: '2026-01-02T00:00:00.000Z',
}));
const snapshotText = JSON.stringify({ reminders, modificationRecords });
const accountText = JSON.stringify({
  reminders: Object.fromEntries(reminders.map((r) => [r.id, r])),
  pendingOperations: [],
  modificationRecords,
  delivery: { visible: [], autoDismissAtMs: null },
  tutorialHandoff: null,
});

const server = await webModules();
try {
  const { accountStateSchema, checked, snapshotSchema } = await server.load('/src/reminders/schemas.ts');
  const steps = {
    'snapshot: JSON.parse': () => JSON.parse(snapshotText),
    'snapshot: checked': (parsed) => checked(snapshotSchema, parsed.snapshot, 'snapshot'),
    'arguments: JSON.stringify': (parsed) => JSON.stringify({ accountId: 'a', accountEpoch: 1, result: null, snapshot: parsed.checked }),
    'answer: JSON.parse': () => JSON.parse(accountText),
    'answer: checked': (parsed) => checked(accountStateSchema, parsed.answer, 'account'),
  };
  const times = Object.fromEntries(Object.keys(steps).map((name) => [name, []]));
  for (let run = 0; run < runs; run += 1) {
    const parsed = {};
    for (const [name, step] of Object.entries(steps)) {
      const started = performance.now();
      const value = step(parsed);
      times[name].push(performance.now() - started);
      if (name === 'snapshot: JSON.parse') parsed.snapshot = value;
      if (name === 'snapshot: checked') parsed.checked = value;
      if (name === 'answer: JSON.parse') parsed.answer = value;
    }
  }
  console.log(`snapshot ${(snapshotText.length / 1e6).toFixed(1)} MB, answer ${(accountText.length / 1e6).toFixed(1)} MB`);
  let total = 0;
  for (const [name, list] of Object.entries(times)) {
    total += median(list);
    console.log(`${name.padEnd(28)} ${median(list).toFixed(0).padStart(6)} ms`);
  }
  console.log(`${'one exchange in the page'.padEnd(28)} ${total.toFixed(0).padStart(6)} ms`);
} finally {
  await server.close();
}
