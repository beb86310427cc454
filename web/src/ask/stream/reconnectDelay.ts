import {
  RECONNECT_BASE_MS,
  RECONNECT_JITTER_MAX,
  RECONNECT_JITTER_MIN,
  RECONNECT_MAX_MS,
} from './limits';

// The Ask loop's wait before attempt `attempt` (from 1): 250 ms doubling up to 5 s, times a
// factor from 0.75 to 1.25 drawn from `random` (in [0, 1)).
export function reconnectDelay(attempt: number, random: () => number): number {
  const base = Math.min(RECONNECT_BASE_MS * 2 ** (attempt - 1), RECONNECT_MAX_MS);
  return base * (RECONNECT_JITTER_MIN + random() * (RECONNECT_JITTER_MAX - RECONNECT_JITTER_MIN));
}
