// Keeps one species' orchestration fresh: fetches at start, every 5 minutes after a result is
// taken, and after 30 s, 2 min, then every 5 min while fetches fail or results are refused.
import type { Species } from '../resource-config/schema';
import {
  type FetchOrchestration,
  fetchOrchestration,
  type OrchestrationFetchResult,
} from './fetchOrchestration';
import type { RememberedEtags } from './state';

export const REFRESH_INTERVAL_MS = 5 * 60 * 1000;
export const RETRY_DELAYS_MS = [30_000, 2 * 60 * 1000, 5 * 60 * 1000] as const;

export interface OrchestrationRefresherOptions {
  readonly species: Species;
  readonly etags: RememberedEtags;
  readonly lastCheckedAtMs: number | null;
  // Answers whether the result was taken; a refused result is retried like a failure.
  readonly onResult: (result: OrchestrationFetchResult) => boolean;
  readonly onFailure?: (error: unknown) => void;
  readonly fetch?: FetchOrchestration;
}

export interface OrchestrationRefresher {
  start(): void;
  // Fetches now when no check was recorded or the last one is 5 minutes old.
  triggerIfDue(): void;
  // Cancels the timer and the fetch in flight; a stopped refresher never fetches again.
  stop(): void;
  isInFlight(): boolean;
}

function rememberedAfter(
  etags: RememberedEtags,
  result: OrchestrationFetchResult,
): RememberedEtags {
  switch (result.event) {
    case 'v2-updated':
      return { ...etags, v2: { etag: result.etag, source: 'candidate' } };
    case 'v2-not-modified':
      return etags;
    default: {
      const v1 = result.event === 'v1-updated' ? result.etag : etags.v1;
      const { fallback } = result;
      const v2 =
        fallback.kind === 'rejected'
          ? { etag: fallback.etag, source: 'rejected' as const }
          : etags.v2;
      return { v1, v2 };
    }
  }
}

export function orchestrationRefresher(
  options: OrchestrationRefresherOptions,
): OrchestrationRefresher {
  const { species } = options;
  const fetchOnce = options.fetch ?? fetchOrchestration;
  let etags = options.etags;
  let lastCheckedAtMs = options.lastCheckedAtMs;
  let failures = 0;
  let started = false;
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let inFlight: AbortController | null = null;

  const clearTimer = () => {
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
  };

  const schedule = (delayMs: number) => {
    clearTimer();
    if (!stopped) {
      timer = setTimeout(() => {
        timer = null;
        void run();
      }, delayMs);
    }
  };

  const failed = (error: unknown) => {
    const delay = RETRY_DELAYS_MS[Math.min(failures, RETRY_DELAYS_MS.length - 1)];
    failures += 1;
    console.warn(`[pet:orchestration] refresh failed for ${species}; retrying in ${delay}ms:`, error);
    options.onFailure?.(error);
    schedule(delay);
  };

  async function run(): Promise<void> {
    clearTimer();
    const controller = new AbortController();
    inFlight = controller;
    let result: OrchestrationFetchResult;
    try {
      result = await fetchOnce(species, {
        v2Etag: etags.v2?.etag ?? null,
        v2EtagSource: etags.v2?.source ?? null,
        v1Etag: etags.v1,
        signal: controller.signal,
      });
    } catch (error) {
      if (!stopped) {
        failed(error);
      }
      return;
    } finally {
      inFlight = null;
    }
    if (stopped) {
      return;
    }
    if (!options.onResult(result)) {
      failed(new Error(`refused ${result.event} result`));
      return;
    }
    etags = rememberedAfter(etags, result);
    lastCheckedAtMs = Date.now();
    failures = 0;
    schedule(REFRESH_INTERVAL_MS);
  }

  return {
    start() {
      if (started || stopped) {
        return;
      }
      started = true;
      void run();
    },
    triggerIfDue() {
      if (!started || stopped || inFlight !== null) {
        return;
      }
      if (lastCheckedAtMs === null || Date.now() - lastCheckedAtMs >= REFRESH_INTERVAL_MS) {
        void run();
      }
    },
    stop() {
      stopped = true;
      clearTimer();
      inFlight?.abort();
      inFlight = null;
    },
    isInFlight: () => inFlight !== null,
  };
}
