import { type ResourceHub, resourceHub } from './resourceHub';

export interface PollOptions {
  // Null: the poller runs only when the key is invalidated.
  readonly intervalMs: number | null;
  readonly signal?: AbortSignal;
  readonly immediate?: boolean;
  readonly hub?: ResourceHub;
  // Uniform in [0, 1); the jitter of the back-off.
  readonly random?: () => number;
}

const BACKOFF_BASE_WITHOUT_INTERVAL_MS = 60_000;
const BACKOFF_CAP_MS = 600_000;

// The wait after `failures` failed runs in a row: the interval, doubled for each further
// failure (at most 16-fold) and capped at 10 minutes, plus up to 20 % jitter so that pollers
// do not retry in step.
export function pollBackoffDelay(intervalMs: number | null, failures: number, random: number) {
  const base = intervalMs ?? BACKOFF_BASE_WITHOUT_INTERVAL_MS;
  const doubled = Math.min(base * 2 ** Math.min(failures - 1, 4), BACKOFF_CAP_MS);
  return doubled * (1 + random * 0.2);
}

// Runs `task` for the key every interval, at once after a push invalidates the key, and
// backs off after failures. The task never runs twice at the same time. Returns stop.
export function pollResource(
  key: string,
  task: (signal: AbortSignal) => Promise<void>,
  { intervalMs, signal, immediate = false, hub = resourceHub, random = Math.random }: PollOptions,
): () => void {
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | null = null;
  let running = false;
  let rerun = false;
  let stopped = false;
  let failures = 0;

  const schedule = (delayMs: number) => {
    if (timer !== null) {
      clearTimeout(timer);
    }
    timer = setTimeout(() => {
      timer = null;
      void run();
    }, delayMs);
  };

  const run = async () => {
    if (stopped) {
      return;
    }
    if (running) {
      rerun = true;
      return;
    }
    running = true;
    rerun = false;
    try {
      await hub.whenAvailable(controller.signal);
      if (!stopped) {
        await task(controller.signal);
        failures = 0;
      }
    } catch {
      // Counted for the back-off; the task reports its own failures.
      failures += 1;
    }
    running = false;
    if (stopped) {
      return;
    }
    if (failures > 0) {
      schedule(pollBackoffDelay(intervalMs, failures, random()));
    } else if (rerun) {
      schedule(0);
    } else if (intervalMs !== null) {
      schedule(intervalMs);
    }
  };

  const unsubscribe = hub.subscribe(key, () => {
    if (running) {
      rerun = true;
    } else if (failures === 0) {
      schedule(0);
    }
  });

  const stop = () => {
    if (stopped) {
      return;
    }
    stopped = true;
    controller.abort();
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
    unsubscribe();
    signal?.removeEventListener('abort', stop);
  };

  if (signal?.aborted) {
    stop();
    return stop;
  }
  signal?.addEventListener('abort', stop, { once: true });
  if (immediate) {
    schedule(0);
  } else if (intervalMs !== null) {
    schedule(intervalMs);
  }
  return stop;
}
