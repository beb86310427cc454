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
  const deadline = Date.now() + ms;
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
    if (Date.now() >= deadline) {
      const cause = lastError ? ` (last error: ${lastError.message})` : '';
      throw new TimeoutError(`timed out after ${ms} ms: ${what}${cause}`);
    }
    await delay(intervalMs);
  }
}
