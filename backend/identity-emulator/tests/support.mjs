import { after } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runScript } from '../../tests/child-process.mjs';
export { descendantsOf, isAlive } from '../../tests/process-tree.mjs';

const START = fileURLToPath(new URL('../start.mjs', import.meta.url));

/** Why the emulator tests cannot run here, or undefined when they can. */
export const missingEmulator = existsSync(fileURLToPath(new URL('../node_modules/firebase-tools/package.json', import.meta.url)))
  ? undefined
  : 'firebase-tools is not installed: run `npm ci` in backend/identity-emulator';

export const LISTENING = /^identity emulator listening on (http:\/\/127\.0\.0\.1:(\d+))$/;

/** A loopback port that was free a moment ago. */
export async function freePort() {
  const server = createServer();
  server.listen({ port: 0, host: '127.0.0.1' });
  await once(server, 'listening');
  const { port } = /** @type {import('node:net').AddressInfo} */ (server.address());
  await new Promise((resolve) => server.close(resolve));
  return port;
}

/** @type {Set<import('node:child_process').ChildProcess>} */
const children = new Set();
// A failed assertion must not leave an emulator running and the test run waiting on it.
after(() => {
  for (const child of children) {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  }
});

/**
 * Runs start.mjs; `ready` settles with its first stdout line, or undefined
 * when it exits first. No Java and nothing else from PATH: the emulator must
 * start without them.
 * @param {string[]} args
 * @param {{temporary?: string}} [options] the folder start.mjs makes its own folder in
 */
export function runStart(args, { temporary } = {}) {
  const { JAVA_HOME: _, ...env } = process.env;
  const isolated = { ...env, PATH: '', ...(temporary !== undefined && { TMPDIR: temporary }) };
  return runScript(START, args, isolated, children);
}

/**
 * Runs start.mjs on a free port with `args` and waits for its line. Another process may take
 * the free port first (tests run side by side); only that case is tried again.
 * @param {string[]} args
 * @param {{temporary?: string}} [options]
 */
export async function startOnFreePort(args, options) {
  for (let attempt = 0; ; attempt += 1) {
    const port = await freePort();
    const run = runStart(['--port', String(port), ...args], options);
    const line = await run.ready;
    const match = LISTENING.exec(String(line));
    if (match) return { ...run, url: match[1] };
    await run.exited;
    if (attempt === 2 || !run.output().stderr.includes(`port ${port} is in use`)) {
      assert.fail(`start.mjs did not start (line: ${line})\n${run.output().stderr}`);
    }
  }
}

/** A fresh folder for start.mjs to keep its files in, removed when the test file ends. */
export async function temporaryFolder() {
  const folder = await mkdtemp(join(tmpdir(), 'identity-emulator-test-'));
  after(() => rm(folder, { recursive: true, force: true }));
  return folder;
}
