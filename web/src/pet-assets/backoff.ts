// How long a poll that keeps failing waits before it asks again.
export const MAX_BACKOFF_MS = 600_000;
const MAX_DOUBLINGS = 4;
const JITTER_SHARE = 0.2;

// min(poll x 2^min(failures - 1, 4), 600 000 ms), plus up to 20 % of that at random. `random`
// gives a number in [0, 1).
export function failureBackoffMs(
  pollIntervalMs: number,
  failures: number,
  random: () => number = Math.random,
): number {
  const doublings = Math.min(Math.max(failures - 1, 0), MAX_DOUBLINGS);
  const base = Math.min(pollIntervalMs * 2 ** doublings, MAX_BACKOFF_MS);
  return base + Math.floor(base * JITTER_SHARE * random());
}
