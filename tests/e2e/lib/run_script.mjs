// The application as a user starts it: the README's `scripts/run`, which builds what is stale,
// starts the local services and then the application, in a user environment of the test's.

import { closeSync, openSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { attachDevTools } from './app.mjs';
import { buildDirOf, scriptsRunEnvironment } from './build_folder.mjs';
import { hasExited, start, stop } from './processes.mjs';
import { poll, within } from './wait.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const RUN_SCRIPT = join(here, '..', '..', '..', 'scripts', 'run');
// Building nothing new still configures; the identity emulator then takes its time to start.
const SERVICES_TIMEOUT_MS = 75000;
const STOP_TIMEOUT_MS = 20000;

function text(path) {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return '';
  }
}

// Starts scripts/run with `env` (a user environment with the DevTools port of `port`) and `args`
// for the application, and waits until it has started the services and the application, then
// attaches to the application. scripts/run gets the build folder under test with the settings
// it was configured with, so that it builds nothing. Resolves to the session of attachDevTools
// with `services` ({backend, identity}), `env` (all scripts/run got), `output()` and `stop()`,
// which asks scripts/run to end as Ctrl-C would and waits for it.
export async function startWithRunScript({ binary, logDir }, name, env, port, args = []) {
  const logPath = join(logDir, `${name}.log`);
  const log = openSync(logPath, 'w');
  const buildDir = buildDirOf(binary);
  const runEnv = { ...env, ...scriptsRunEnvironment(buildDir).env, ZORLAN_BUILD_DIR: buildDir };
  const run = start(RUN_SCRIPT, args, { env: runEnv, cwd: env.HOME, stdio: ['ignore', log, log] });
  closeSync(log);
  const session = { app: run, logPath, env: runEnv, output: () => text(logPath) };
  session.stop = async () => {
    await session.disconnect?.();
    if (!hasExited(run)) {
      try {
        process.kill(run.pid, 'SIGINT');
      } catch {
        // Already gone.
      }
      await within(STOP_TIMEOUT_MS, 'scripts/run to stop', run.exited).catch(() => {});
    }
    await stop(run);
  };
  try {
    session.services = await poll(SERVICES_TIMEOUT_MS, 'scripts/run to start the services', () => {
      const said = /Local back end: (\S+?),? identity emulator: (\S+?)[ ,(]/.exec(session.output());
      if (said) {
        return { backend: said[1].replace(/,$/, ''), identity: said[2].replace(/,$/, '') };
      }
      if (hasExited(run)) {
        throw Object.assign(new Error(`scripts/run exited:\n${session.output().slice(-3000)}`), {
          fatal: true,
        });
      }
      return undefined;
    });
    session.servicesStartedAtEpochMs = Date.now();
    await attachDevTools(session, port);
  } catch (error) {
    await session.stop();
    throw error;
  }
  return session;
}
