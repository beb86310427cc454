// A window manager on the suite's display, for the cases that need a desktop as users have one.

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { hasExited, start, stop } from './processes.mjs';
import { poll } from './wait.mjs';

const run = promisify(execFile);
const START_TIMEOUT_MS = 15000;

// Resolves once the window manager has announced itself on the root window; resolves to the
// function that stops it again.
export async function startWindowManager(display) {
  const env = { ...process.env, DISPLAY: display };
  const manager = start('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
  await poll(START_TIMEOUT_MS, 'the window manager to take the display', async () => {
    if (hasExited(manager)) {
      throw Object.assign(new Error('openbox exited'), { fatal: true });
    }
    const { stdout } = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env });
    return /window id #/.test(stdout) ? true : undefined;
  }).catch(async (error) => {
    await stop(manager);
    throw error;
  });
  return () => stop(manager);
}

// A group's fixture on a desktop with a window manager: `launch()` resolves to services with a
// stop(). Resolves to the runner's {value, release}; the window manager stops after the
// services, and also when the launch fails.
export async function withWindowManager(display, launch) {
  const stopWindowManager = await startWindowManager(display);
  try {
    const services = await launch();
    return {
      value: services,
      release: async () => {
        await services.stop();
        await stopWindowManager();
      },
    };
  } catch (error) {
    await stopWindowManager();
    throw error;
  }
}
