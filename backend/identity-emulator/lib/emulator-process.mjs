import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

/** A "demo-" project needs no credentials and never reaches a real project. */
export const PROJECT_ID = 'demo-corvelle';
export const HOST = '127.0.0.1';

const CLI = fileURLToPath(new URL('../node_modules/firebase-tools/lib/bin/firebase.js', import.meta.url));
const READY_TIMEOUT_MS = 60_000;
const STOP_TIMEOUT_MS = 10_000;

/**
 * @typedef {object} RunningEmulator
 * @property {string} url
 * @property {Promise<{code: number | null, signal: NodeJS.Signals | null}>} exited settles when the CLI ends
 * @property {() => Promise<void>} stop stops the CLI and everything it started, then removes its folder
 */

/**
 * Starts the CLI with the Auth emulator alone on HOST:port and waits until the
 * emulator answers. The CLI's own output goes to `output`.
 * @param {{port: number, output: NodeJS.WritableStream}} options
 * @returns {Promise<RunningEmulator>}
 */
export async function startEmulator({ port, output }) {
  if (!existsSync(CLI)) throw new Error('firebase-tools is not installed: run `npm ci` in backend/identity-emulator');
  // Checked first so that the readiness poll below cannot mistake another
  // process on the port for ours.
  await assertPortFree(port);
  const folder = await mkdtemp(join(tmpdir(), 'identity-emulator-'));
  try {
    const config = await writeProjectFolder(folder, port, await freePort());
    const child = spawn(process.execPath, [
      CLI, 'emulators:start', '--only', 'auth', '--project', PROJECT_ID, '--config', config, '--non-interactive',
    ], {
      cwd: folder,
      env: isolatedEnvironment(folder),
      stdio: ['ignore', 'pipe', 'pipe'],
      // Its own process group: a terminal's Ctrl-C reaches only us, and we stop
      // the whole group once, so the CLI shuts down cleanly instead of hard.
      detached: true,
    });
    child.stdout.pipe(output, { end: false });
    child.stderr.pipe(output, { end: false });
    const exited = once(child, 'exit').then(([code, signal]) => ({ code, signal }));
    const stop = stopper(child, exited, folder);
    const url = `http://${HOST}:${port}`;
    try {
      await waitUntilAnswering(url, exited);
    } catch (error) {
      await stop();
      throw error;
    }
    return { url, exited, stop };
  } catch (error) {
    await rm(folder, { recursive: true, force: true });
    throw error;
  }
}

/** @param {string} folder @param {number} port @param {number} hubPort */
async function writeProjectFolder(folder, port, hubPort) {
  await mkdir(join(folder, 'config'));
  await mkdir(join(folder, 'tmp'));
  const config = join(folder, 'firebase.json');
  const settings = {
    emulators: {
      auth: { host: HOST, port },
      // The CLI always starts its hub. Left to itself it takes the first free port from 4400,
      // and two emulators starting at once both take 4400 and one fails.
      hub: { host: HOST, port: hubPort },
      ui: { enabled: false },
      singleProjectMode: true,
    },
  };
  await writeFile(config, `${JSON.stringify(settings, null, 2)}\n`);
  return config;
}

/**
 * The CLI's environment: nothing it stores or reads lives outside the folder,
 * so no saved sign-in or usage consent of this machine's user applies (usage
 * reports are sent only after that consent); CI skips the message-of-the-day
 * fetch and prompts; NO_UPDATE_NOTIFIER turns off the update check.
 * @param {string} folder
 */
function isolatedEnvironment(folder) {
  return {
    ...process.env,
    CI: 'true',
    NO_UPDATE_NOTIFIER: '1',
    // Only the text "false" turns off the logging emulator, which the CLI otherwise starts
    // after Auth on a port from 4500, where a second emulator starting at once fails.
    START_LOGGING_EMULATOR: 'false',
    XDG_CONFIG_HOME: join(folder, 'config'),
    // The hub's locator file goes here, so two emulators never share one.
    TMPDIR: join(folder, 'tmp'),
  };
}

/**
 * @param {import('node:child_process').ChildProcess} child
 * @param {Promise<unknown>} exited
 * @param {string} folder
 */
function stopper(child, exited, folder) {
  /** @type {Promise<void> | undefined} */
  let stopping;
  const signalGroup = (/** @type {NodeJS.Signals} */ signal) => {
    try {
      process.kill(-(/** @type {number} */ (child.pid)), signal);
    } catch {
      // The group is gone already.
    }
  };
  return () => {
    stopping ??= (async () => {
      if (child.exitCode === null && child.signalCode === null) {
        signalGroup('SIGTERM');
        const timer = sleep(STOP_TIMEOUT_MS, 'timeout', { ref: false });
        if ((await Promise.race([exited, timer])) === 'timeout') signalGroup('SIGKILL');
        await exited;
      }
      // Whatever the CLI started in its group goes with it.
      signalGroup('SIGKILL');
      await rm(folder, { recursive: true, force: true });
    })();
    return stopping;
  };
}

/** A loopback port that is free now. */
async function freePort() {
  const server = createServer();
  server.listen({ port: 0, host: HOST });
  await once(server, 'listening');
  const { port } = /** @type {import('node:net').AddressInfo} */ (server.address());
  await new Promise((resolve) => server.close(resolve));
  return port;
}

/** @param {number} port */
async function assertPortFree(port) {
  const server = createServer();
  try {
    server.listen({ port, host: HOST, exclusive: true });
    await once(server, 'listening');
  } catch (error) {
    const code = /** @type {NodeJS.ErrnoException} */ (error).code;
    throw new Error(code === 'EADDRINUSE' ? `port ${port} is in use` : `cannot listen on port ${port}: ${code}`);
  }
  await new Promise((resolve) => server.close(resolve));
}

/**
 * Polls the emulator's root document until it reports itself ready, the CLI
 * exits, or the time runs out.
 * @param {string} url @param {Promise<{code: number | null, signal: string | null}>} exited
 */
async function waitUntilAnswering(url, exited) {
  let ended = false;
  const ending = exited.then((status) => {
    ended = true;
    return status;
  });
  const deadline = Date.now() + READY_TIMEOUT_MS;
  while (Date.now() < deadline) {
    if (ended) {
      const { code, signal } = await ending;
      throw new Error(`the emulator exited before it was ready (${signal ?? `code ${code}`})`);
    }
    if (await answers(url)) return;
    await sleep(100);
  }
  throw new Error(`the emulator did not answer within ${READY_TIMEOUT_MS / 1000} seconds`);
}

/** @param {string} url */
async function answers(url) {
  try {
    const response = await fetch(`${url}/`, { signal: AbortSignal.timeout(2_000) });
    const body = /** @type {{authEmulator?: {ready?: boolean}}} */ (await response.json());
    return response.ok && body.authEmulator?.ready === true;
  } catch {
    return false;
  }
}
