import { errorText } from '../../frame/bridge/commandError';
import type { StorageArea } from '../../frame/storage';
import {
  cacheFetchedConfig,
  loadCachedConfig,
  touchCachedCheck,
  type WellnessConfigState,
} from './cache';
import type { FetchWellnessConfig } from './fetchConfig';

export const REFRESH_INTERVAL_MS = 60 * 60 * 1000;
// Waits after the first, second and every further failure in a row.
export const RETRY_DELAYS_MS = [30_000, 120_000, 300_000] as const;

export interface ConfigRefresherDeps {
  area: StorageArea;
  fetchConfig: FetchWellnessConfig;
  now: () => number;
  onState(state: WellnessConfigState): void;
}

export interface ConfigRefresher {
  state(): WellnessConfigState;
  // A check when none is in flight and the last one is absent or at least an hour old.
  checkIfDue(): void;
  stop(): void;
}

// Loads the cache, fetches at once, then every hour; failures keep the last good state.
export function startConfigRefresher(deps: ConfigRefresherDeps): ConfigRefresher {
  let state = loadCachedConfig(deps.area, deps.now());
  let running = true;
  let inFlight: AbortController | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let failures = 0;

  const publish = (next: WellnessConfigState) => {
    state = next;
    deps.onState(next);
  };

  const plan = (delayMs: number) => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      void check();
    }, delayMs);
  };

  async function check(): Promise<void> {
    if (!running || inFlight !== null) return;
    const controller = new AbortController();
    inFlight = controller;
    try {
      const result = await deps.fetchConfig(state.etag, controller.signal);
      if (!running) return;
      const checkedAt = deps.now();
      if (result.kind === 'not-modified') {
        touchCachedCheck(deps.area, checkedAt);
        publish({ ...state, lastCheckedAtMs: checkedAt });
        console.info(`[wellness:config] source=not-modified version=${state.version ?? 'default'}`);
      } else {
        const next: WellnessConfigState = {
          config: result.answer.config,
          version: result.answer.version,
          source: 'fetched',
          etag: result.etag,
          lastFetchedAtMs: checkedAt,
          lastCheckedAtMs: checkedAt,
        };
        cacheFetchedConfig(deps.area, next);
        publish(next);
        console.info(`[wellness:config] source=fetched version=${next.version}`);
      }
      failures = 0;
      plan(REFRESH_INTERVAL_MS);
    } catch (error) {
      if (!running) return;
      const delay = RETRY_DELAYS_MS[Math.min(failures, RETRY_DELAYS_MS.length - 1)] ?? 300_000;
      failures += 1;
      console.warn(
        `[wellness:config] refresh failed; keeping last-known-good config and retrying in ${delay}ms:`,
        errorText(error),
      );
      plan(delay);
    } finally {
      if (inFlight === controller) inFlight = null;
    }
  }

  void check();

  return {
    state: () => state,
    checkIfDue() {
      const last = state.lastCheckedAtMs;
      if (running && inFlight === null && (last === null || deps.now() - last >= REFRESH_INTERVAL_MS)) {
        void check();
      }
    },
    stop() {
      running = false;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      // An answer after this point is dropped.
      inFlight?.abort();
      inFlight = null;
    },
  };
}
