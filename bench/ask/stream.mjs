// The turn stream's work per message: checking and applying the largest server message the
// stream accepts (a 512,000-byte preview) and a burst of 1,000 small deltas, through one
// subscription over an in-memory transport.
//
//   node bench/ask/stream.mjs [--deltas 1000] [--runs 5]
//
// The interface's TypeScript modules are loaded through Vite from web/ (its packages must be
// installed). Times are wall-clock medians of the runs, in milliseconds, printed beside the
// limits they must stay within.

import { parseArgs } from 'node:util';
import { performance } from 'node:perf_hooks';

import { median } from '../lib/process_tree.mjs';
import { webModules } from '../lib/web_modules.mjs';

const { values } = parseArgs({
  options: {
    deltas: { type: 'string', default: '1000' },
    runs: { type: 'string', default: '5' },
  },
});
const deltas = Number(values.deltas);
const runs = Number(values.runs);
if (!Number.isInteger(deltas) || deltas < 1 || !Number.isInteger(runs) || runs < 1) {
  console.error('--deltas and --runs take positive integers');
  process.exit(2);
}

const server = await webModules();

try {
  const { subscribeTurnStream } = await server.load('/src/ask/stream/subscribeTurnStream.ts');
  const limits = await server.load('/src/ask/stream/limits.ts');
  const fixtures = await server.load('/src/ask/stream/testing/streamFixtures.ts');

  const largest = fixtures.previewMessageOfBytes(1, limits.MAX_SERVER_MESSAGE_BYTES);
  const small = Array.from({ length: deltas }, (_, index) =>
    JSON.stringify(fixtures.eventMessage(index + 1, 'turn.delta', { text: `word ${index} ` })),
  );

  // Feeds `messages` into one open subscription and resolves when the last one was applied.
  async function feed(messages) {
    const transport = new fixtures.FakeTransport();
    let applied = 0;
    let done;
    const finished = new Promise((resolveFinished) => {
      done = resolveFinished;
    });
    const outcome = subscribeTurnStream({
      turnId: fixtures.TURN_ID,
      previews: true,
      createTransport: () => transport,
      onEvent: () => {
        applied += 1;
        if (applied === messages.length) done();
      },
      onCursor: () => {},
    });
    let measured = false;
    outcome.catch((error) => {
      if (!measured) {
        console.error('the subscription failed:', error.code ?? error);
        process.exit(1);
      }
    });
    transport.open();
    transport.receive(fixtures.ready());
    await new Promise((resolveTick) => setTimeout(resolveTick, 0));
    const started = performance.now();
    // Delivered in batches no larger than the waiting-message limit, as a socket would hand
    // them over between the stream's acknowledgements.
    for (let at = 0; at < messages.length; at += limits.MAX_PENDING_MESSAGES) {
      for (const message of messages.slice(at, at + limits.MAX_PENDING_MESSAGES)) {
        transport.receive(message);
      }
      await new Promise((resolveTick) => setTimeout(resolveTick, 0));
    }
    await finished;
    const elapsed = performance.now() - started;
    measured = true;
    transport.drop();
    await outcome.catch(() => {});
    return elapsed;
  }

  const largestTimes = [];
  const burstTimes = [];
  for (let run = 0; run < runs; run += 1) {
    largestTimes.push(await feed([largest]));
    burstTimes.push(await feed(small));
  }
  const burst = median(burstTimes);
  console.log(`runs: ${runs}`);
  console.log(
    `largest message (${limits.MAX_SERVER_MESSAGE_BYTES} bytes): median ${median(largestTimes).toFixed(1)} ms ` +
      `(must stay well within ${limits.IDLE_TIMEOUT_MS / 1000} s of silence)`,
  );
  console.log(
    `${deltas} small deltas: median ${burst.toFixed(1)} ms, ${((burst * 1000) / deltas).toFixed(1)} µs each ` +
      `(${limits.MAX_PENDING_MESSAGES} may wait at once before the stream fails "slow-consumer")`,
  );
} finally {
  await server.close();
}
