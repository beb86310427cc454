// Every process the suite starts is registered here, so that nothing outlives the run, whether
// a case passes, fails or the runner itself is interrupted.

import { spawn } from 'node:child_process';

const live = new Set();

// Children start in a process group of their own: ending the group also ends the web engine's
// helper processes, found by the group's id rather than by name.
export function start(command, args, options = {}) {
  const child = spawn(command, args, { ...options, detached: true });
  const started = { child, pid: child.pid, exitedAt: undefined };
  started.exited = new Promise((resolve) => {
    child.once('exit', (code, signal) => {
      started.exitedAt = performance.now();
      resolve({ code, signal });
    });
    child.once('error', (error) => resolve({ code: null, signal: null, error }));
  });
  live.add(started);
  return started;
}

export function hasExited(started) {
  return started.exitedAt !== undefined;
}

function killGroup(started) {
  try {
    process.kill(-started.pid, 'SIGKILL');
  } catch {
    // The whole group is already gone.
  }
}

// Ends the process and whatever it started, and waits (boundedly) until it is reaped.
export async function stop(started, timeoutMs = 5000) {
  killGroup(started);
  live.delete(started);
  let timer;
  await Promise.race([
    started.exited,
    new Promise((resolve) => {
      timer = setTimeout(resolve, timeoutMs);
    }),
  ]);
  clearTimeout(timer);
}

// Last resort on the way out: synchronous, so it also works from an 'exit' handler.
export function stopAllNow() {
  for (const started of live) {
    killGroup(started);
  }
  live.clear();
}

// The process tree helpers the back end's tests use too.
export { descendantsOf, isAlive } from '../../../backend/tests/process-tree.mjs';
