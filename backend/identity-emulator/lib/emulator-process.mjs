import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { adoptIncomingExport, prepareSavedAccounts } from './saved-accounts.mjs';

/** A "demo-" project needs no credentials and never reaches a real project. */
export const PROJECT_ID = 'demo-corvelle';
export const HOST = '127.0.0.1';

const CLI = fileURLToPath(new URL('../node_modules/firebase-tools/lib/bin/firebase.js', import.meta.url));
const KEEP_SESSIONS = fileURLToPath(new URL('./import-keeps-sessions.cjs', import.meta.url));
const READY_TIMEOUT_MS = 60_000;
// The CLI exports the accounts on its way out; only a CLI that hangs is killed.
const STOP_TIMEOUT_MS = 60_000;

/**
 * @typedef {object} RunningEmulator
 * @property {string} url
 * @property {Promise<{code: number | null, signal: NodeJS.Signals | null}>} exited settles when the CLI ends
 * @property {() => Promise<void>} stop stops the CLI and everything it started (with a data
 *   folder, once it has exported the accounts there), then removes its folder
 */

/**
 * Starts the CLI with the Auth emulator alone on HOST:port and waits until the
 * emulator answers. The CLI's own output goes to `output`. With `dataFolder`,
 * the accounts saved there are imported and the accounts are saved there again
 * when the emulator stops; without it, they are gone with the emulator.
 * @param {{port: number, output: NodeJS.WritableStream, dataFolder?: string}} options
 * @returns {Promise<RunningEmulator>}
 */
export async function startEmulator({ port, output, dataFolder }) {
  if (!existsSync(CLI)) throw new Error('firebase-tools is not installed: run `npm ci` in backend/identity-emulator');
  // Checked first so that the readiness poll below cannot mistake another
  // process on the port for ours, and so that a second emulator leaves the data alone.
  await assertPortFree(port);
  const report = (/** @type {string} */ message) => output.write(`identity emulator: ${message}\n`);
  const data = dataFolder === undefined ? undefined : await prepareSavedAccounts(dataFolder, report);
  const folder = await mkdtemp(join(tmpdir(), 'identity-emulator-'));
  try {
    const config = await writeProjectFolder(folder, port, await freePort());
    const dataOptions = data === undefined ? [] : [
      ...(data.importFolder === undefined ? [] : ['--import', data.importFolder]),
      '--export-on-exit', data.exportFolder,
    ];
    const child = spawn(process.execPath, [
      '--require', KEEP_SESSIONS,
      CLI, 'emulators:start', '--only', 'auth', '--project', PROJECT_ID, '--config', config, '--non-interactive',
      ...dataOptions,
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
    const stop = stopper(child, exited, async () => {
      await rm(folder, { recursive: true, force: true });
      if (dataFolder !== undefined && !(await adoptIncomingExport(dataFolder, report))) {
        report(`the accounts were not saved; ${dataFolder} keeps those saved before`);
      }
    });
    const url = `http://${HOST}:${port}`;
    try {
      await waitUntilAnswering(url, exited);
      // The CLI imports after the emulator answers: nothing may see it before the accounts are in.
      if (data?.uids.length) await waitUntilImported(url, data.uids, exited);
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
 * @param {() => Promise<void>} afterwards runs once the CLI and its group are gone
 */
function stopper(child, exited, afterwards) {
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
      await afterwards();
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

/**
 * Polls the emulator's accounts until every one of `uids` is there, the CLI exits, or the time
 * runs out.
 * @param {string} url @param {string[]} uids @param {Promise<{code: number | null, signal: string | null}>} exited
 */
async function waitUntilImported(url, uids, exited) {
  let ended = false;
  exited.then(() => { ended = true; });
  const deadline = Date.now() + READY_TIMEOUT_MS;
  while (Date.now() < deadline) {
    if (ended) throw new Error('the emulator exited while it imported the saved accounts');
    const present = await accountUids(url);
    if (uids.every((uid) => present.has(uid))) return;
    await sleep(100);
  }
  throw new Error(`the saved accounts were not all imported within ${READY_TIMEOUT_MS / 1000} seconds`);
}

/** The uids of the accounts the emulator has now (none when it does not answer). @param {string} url */
async function accountUids(url) {
  try {
    const response = await fetch(`${url}/identitytoolkit.googleapis.com/v1/projects/${PROJECT_ID}/accounts:batchGet?maxResults=-1`, {
      headers: { Authorization: 'Bearer owner' },
      signal: AbortSignal.timeout(2_000),
    });
    const body = /** @type {{users?: {localId: string}[]}} */ (await response.json());
    return new Set(response.ok ? (body.users ?? []).map((user) => user.localId) : []);
  } catch {
    return new Set();
  }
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
