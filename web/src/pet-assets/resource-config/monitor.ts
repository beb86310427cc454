// Keeps each species' active resource configuration current: at start-up, every 6 hours and a
// little, and when a caller asks; a focus within 15 minutes of the last check asks nothing.
import {
  type FetchActiveResourceConfig,
  fetchActiveResourceConfig,
} from './fetchActiveResourceConfig';
import type { ActiveResourceConfig, Species, StoredResourceConfigs } from './schema';
import { loadStoredResourceConfigs, saveStoredResourceConfigs } from './store';

export const PERIODIC_CHECK_MS = 6 * 60 * 60 * 1000;
export const PERIODIC_JITTER_MS = 15 * 60 * 1000;
export const FOCUS_FRESHNESS_MS = 15 * 60 * 1000;
export const NOT_MODIFIED_WITHOUT_CACHE =
  'Server returned 304 without a complete cached resource config';

export type ResourceConfigCheckReason =
  | 'startup'
  | 'periodic'
  | 'focus'
  | 'network_recovery'
  | 'generation';

export interface ResourceConfigMonitorOptions {
  onConfig: (config: ActiveResourceConfig, reason: ResourceConfigCheckReason) => void;
  onError: (error: unknown, species: Species) => void;
  fetch?: FetchActiveResourceConfig;
  load?: () => StoredResourceConfigs;
  save?: (value: StoredResourceConfigs) => void;
  now?: () => number;
  // A number in [0, 1).
  random?: () => number;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
}

export interface ResourceConfigMonitor {
  start(speciesList: readonly Species[]): void;
  check(species: Species, reason: ResourceConfigCheckReason): Promise<ActiveResourceConfig | null>;
  configs(): Partial<Record<Species, ActiveResourceConfig>>;
  stop(): void;
}

export function activeResourceConfigMonitor(
  options: ResourceConfigMonitorOptions,
): ResourceConfigMonitor {
  const fetchConfig = options.fetch ?? fetchActiveResourceConfig;
  const load = options.load ?? (() => loadStoredResourceConfigs());
  const save = options.save ?? ((value: StoredResourceConfigs) => saveStoredResourceConfigs(value));
  const now = options.now ?? Date.now;
  const random = options.random ?? Math.random;
  const setTimer = options.setTimer ?? ((run: () => void, ms: number) => setTimeout(run, ms));
  const clearTimer =
    options.clearTimer ?? ((timer: unknown) => clearTimeout(timer as ReturnType<typeof setTimeout>));

  let stored: StoredResourceConfigs = {};
  try {
    stored = load();
  } catch {
    stored = {};
  }
  let stopped = false;
  let timer: unknown = null;
  const running = new Map<Species, Promise<ActiveResourceConfig | null>>();

  const persist = () => {
    try {
      save(stored);
    } catch {
      // The configuration stays in use in memory; the next check saves again.
    }
  };

  const storedConfig = (species: Species) => stored[species]?.config ?? null;

  const runCheck = async (
    species: Species,
    reason: ResourceConfigCheckReason,
  ): Promise<ActiveResourceConfig | null> => {
    const entry = stored[species];
    if (
      reason === 'focus' &&
      entry !== undefined &&
      now() - Date.parse(entry.checkedAt) < FOCUS_FRESHNESS_MS
    ) {
      return entry.config;
    }
    try {
      const result = await fetchConfig(species, { etag: entry?.etag ?? null });
      if (stopped) {
        return storedConfig(species);
      }
      const checkedAt = new Date(now()).toISOString();
      if (result.kind === 'not-modified') {
        const current = stored[species];
        if (current === undefined || current.etag === '') {
          throw new Error(NOT_MODIFIED_WITHOUT_CACHE);
        }
        stored = { ...stored, [species]: { ...current, checkedAt } };
        persist();
        return current.config;
      }
      stored = { ...stored, [species]: { checkedAt, config: result.config, etag: result.etag } };
      persist();
      options.onConfig(result.config, reason);
      return result.config;
    } catch (error) {
      if (!stopped) {
        options.onError(error, species);
      }
      return storedConfig(species);
    }
  };

  const check: ResourceConfigMonitor['check'] = (species, reason) => {
    if (stopped) {
      return Promise.resolve(storedConfig(species));
    }
    const pending = running.get(species);
    if (pending !== undefined) {
      return pending;
    }
    const started = runCheck(species, reason).finally(() => running.delete(species));
    running.set(species, started);
    return started;
  };

  const schedulePeriodic = (speciesList: readonly Species[]) => {
    if (stopped) {
      return;
    }
    const delay = PERIODIC_CHECK_MS + Math.floor(random() * (PERIODIC_JITTER_MS + 1));
    timer = setTimer(() => {
      timer = null;
      void Promise.allSettled(speciesList.map((kind) => check(kind, 'periodic'))).then(() =>
        schedulePeriodic(speciesList),
      );
    }, delay);
  };

  for (const kind of ['cat', 'dog'] as const) {
    const entry = stored[kind];
    if (entry !== undefined) {
      options.onConfig(entry.config, 'startup');
    }
  }

  return {
    start(speciesList) {
      void Promise.allSettled(speciesList.map((kind) => check(kind, 'startup'))).then(() =>
        schedulePeriodic(speciesList),
      );
    },
    check,
    configs() {
      const answer: Partial<Record<Species, ActiveResourceConfig>> = {};
      for (const kind of ['cat', 'dog'] as const) {
        const config = storedConfig(kind);
        if (config !== null) {
          answer[kind] = config;
        }
      }
      return answer;
    },
    stop() {
      stopped = true;
      if (timer !== null) {
        clearTimer(timer);
        timer = null;
      }
    },
  };
}
