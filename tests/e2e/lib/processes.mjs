// Every process the suite starts is registered here, so that nothing outlives the run, whether
// a case passes, fails or the runner itself is interrupted.

import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';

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

// Every process below `pid`, from the kernel's own lists (one per thread): also those that left
// its process group for one or a session of their own.
export function descendantsOf(pid) {
  let children = [];
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      const listed = readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8');
      children.push(...listed.split(' ').filter(Boolean).map(Number));
    }
  } catch {
    // Gone meanwhile; what was read stands.
  }
  children = [...new Set(children)];
  return children.flatMap((child) => [child, ...descendantsOf(child)]);
}

export function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}
