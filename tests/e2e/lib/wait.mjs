// Bounded waiting: every wait in the suite ends, with a message saying what did not happen.

import { setTimeout as delay } from 'node:timers/promises';

export class TimeoutError extends Error {}

export async function within(ms, what, promise) {
  let timer;
  const expired = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new TimeoutError(`timed out after ${ms} ms: ${what}`)), ms);
  });
  try {
    return await Promise.race([promise, expired]);
  } finally {
    clearTimeout(timer);
  }
}

// Polls `probe` until it returns a value other than undefined. A probe's error counts as "not
// yet", unless it is marked fatal.
export async function poll(ms, what, probe, intervalMs = 100) {
  return pollWhileMoving(ms, what, probe, () => undefined, intervalMs);
}

// As poll(), but the bound is on standing still rather than on the whole wait: it starts again
// whenever `progress()` answers something new. For work that moves at the pace of a loaded
// machine step by step, only a step that never comes fails the wait.
export async function pollWhileMoving(ms, what, probe, progress, intervalMs = 100) {
  let deadline = Date.now() + ms;
  let reached = progress();
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined) {
        return value;
      }
    } catch (error) {
      if (error.fatal) {
        throw error;
      }
      lastError = error;
    }
    const now = progress();
    if (now !== reached) {
      reached = now;
      deadline = Date.now() + ms;
    }
    if (Date.now() >= deadline) {
      const cause = lastError ? ` (last error: ${lastError.message})` : '';
      const moved = reached === undefined ? '' : ` (progress stopped at ${reached})`;
      throw new TimeoutError(`timed out after ${ms} ms: ${what}${moved}${cause}`);
    }
    await delay(intervalMs);
  }
}
