// Starts the identity service's Auth emulator (nothing else) on loopback for
// development and tests: node start.mjs [--port 9099] [--data <folder>]
// With --data, the accounts are kept in that folder from one start to the next.
import { resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { startEmulator } from './lib/emulator-process.mjs';

const DEFAULT_PORT = 9099;

/** @param {string[]} argv */
function readOptions(argv) {
  const { values } = parseArgs({
    args: argv, strict: true, allowPositionals: false, options: { port: { type: 'string' }, data: { type: 'string' } },
  });
  if (values.data !== undefined && values.data.trim() === '') throw new Error('--data needs a folder');
  return { port: readPort(values.port), dataFolder: values.data === undefined ? undefined : resolve(values.data) };
}

/** @param {string | undefined} text */
function readPort(text) {
  if (text === undefined) return DEFAULT_PORT;
  const port = Number(text);
  if (!/^\d+$/.test(text) || port < 1 || port > 65535) {
    throw new Error(`--port must be a number from 1 to 65535, not "${text}"`);
  }
  return port;
}

let options;
try {
  options = readOptions(process.argv.slice(2));
} catch (error) {
  console.error(`identity emulator: ${/** @type {Error} */ (error).message}`);
  process.exit(2);
}

// Signals that arrive while the emulator starts stop it as soon as it can be stopped.
let stopRequested = false;
/** @type {(() => Promise<void>) | undefined} */
let stop;
const onSignal = () => {
  stopRequested = true;
  if (stop) stop().then(() => process.exit(0), () => process.exit(1));
};
process.on('SIGTERM', onSignal);
process.on('SIGINT', onSignal);

try {
  // The CLI's own messages go to stderr: stdout carries only the ready line.
  const emulator = await startEmulator({ ...options, output: process.stderr });
  stop = emulator.stop;
  emulator.exited.then(async ({ code, signal }) => {
    if (stopRequested) return;
    console.error(`identity emulator: the emulator stopped unexpectedly (${signal ?? `code ${code}`})`);
    await emulator.stop();
    process.exit(1);
  });
  if (stopRequested) {
    onSignal();
  } else {
    process.stdout.write(`identity emulator listening on ${emulator.url}\n`);
  }
} catch (error) {
  console.error(`identity emulator: could not start: ${/** @type {Error} */ (error).message}`);
  process.exit(1);
}
