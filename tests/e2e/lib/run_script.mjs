// The application as a user starts it: the README's `scripts/run`, which builds what is stale,
// starts the local services and then the application, in a user environment of the test's.

import { closeSync, openSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { attachDevTools } from './app.mjs';
import { hasExited, start, stop } from './processes.mjs';
import { poll, within } from './wait.mjs';

const RUN_SCRIPT = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'scripts', 'run');
// Building nothing new still configures; the identity emulator then takes its time to start.
const SERVICES_TIMEOUT_MS = 75000;
const STOP_TIMEOUT_MS = 20000;

// The build folder scripts/run reuses: the one the binary under test was built in.
export function buildDirOf(binary) {
  return process.env.E2E_BUILD_DIR ?? dirname(dirname(binary));
}

function text(path) {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return '';
  }
}

// Starts scripts/run with `env` (a user environment with the DevTools port of `port`) and waits
// until it has started the services and the application, then attaches to the application.
// Resolves to the session of attachDevTools with `services` ({backend, identity}), `output()`
// and `stop()`, which asks scripts/run to end as Ctrl-C would and waits for it.
export async function startWithRunScript({ binary, logDir }, name, env, port) {
  const logPath = join(logDir, `${name}.log`);
  const log = openSync(logPath, 'w');
  const run = start(RUN_SCRIPT, [], {
    env: { ...env, ZORLAN_BUILD_DIR: buildDirOf(binary) },
    cwd: env.HOME,
    stdio: ['ignore', log, log],
  });
  closeSync(log);
  const session = { app: run, logPath, env, output: () => text(logPath) };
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
