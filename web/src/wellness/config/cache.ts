import { errorText } from '../../frame/bridge/commandError';
import { featureKeys, type StorageArea } from '../../frame/storage';
import { DEFAULT_WELLNESS_CONFIG, type WellnessConfig, wellnessConfigCacheSchema } from './schema';

export type WellnessConfigSource = 'default' | 'cache' | 'fetched';

export interface WellnessConfigState {
  readonly config: WellnessConfig;
  readonly version: number | null;
  readonly source: WellnessConfigSource;
  readonly etag: string | null;
  readonly lastFetchedAtMs: number | null;
  readonly lastCheckedAtMs: number | null;
}

export const DEFAULT_CONFIG_STATE: WellnessConfigState = {
  config: DEFAULT_WELLNESS_CONFIG,
  version: null,
  source: 'default',
  etag: null,
  lastFetchedAtMs: null,
  lastCheckedAtMs: null,
};

const KEY = featureKeys.wellnessConfig;

function readEntry(area: StorageArea) {
  const text = area.read(KEY);
  if (text === null) return { kind: 'absent' as const };
  try {
    return { kind: 'valid' as const, entry: wellnessConfigCacheSchema.parse(JSON.parse(text)) };
  } catch (error) {
    return { kind: 'invalid' as const, error };
  }
}

// The state at start: the cache when it validates, else the default (a bad cache is removed).
export function loadCachedConfig(area: StorageArea, nowMs: number): WellnessConfigState {
  const read = readEntry(area);
  if (read.kind === 'valid') {
    const { entry } = read;
    const age = Math.floor((nowMs - entry.lastFetchedAtMs) / 1000);
    console.info(`[wellness:config] source=cache version=${entry.version} age=${age}s`);
    return {
      config: entry.config,
      version: entry.version,
      source: 'cache',
      etag: entry.etag,
      lastFetchedAtMs: entry.lastFetchedAtMs,
      lastCheckedAtMs: entry.lastCheckedAtMs,
    };
  }
  if (read.kind === 'invalid') {
    console.warn('[wellness:config] dropping bad cache:', errorText(read.error));
    area.remove(KEY);
  }
  console.info('[wellness:config] source=default');
  return DEFAULT_CONFIG_STATE;
}

// An unchanged answer only moves the cached check time; a cache that no longer validates goes.
export function touchCachedCheck(area: StorageArea, checkedAtMs: number): void {
  const read = readEntry(area);
  if (read.kind === 'absent') return;
  if (read.kind === 'invalid') {
    area.remove(KEY);
    return;
  }
  area.write(KEY, JSON.stringify({ ...read.entry, lastCheckedAtMs: checkedAtMs }));
}

export function cacheFetchedConfig(area: StorageArea, state: WellnessConfigState): void {
  const entry = wellnessConfigCacheSchema.safeParse({
    schema: 1,
    version: state.version,
    config: state.config,
    etag: state.etag,
    lastFetchedAtMs: state.lastFetchedAtMs,
    lastCheckedAtMs: state.lastCheckedAtMs,
  });
  const written = entry.success && area.write(KEY, JSON.stringify(entry.data));
  if (!written) {
    console.warn(
      '[wellness:config] failed to cache config:',
      entry.success ? 'storage refused the entry' : entry.error.message,
    );
    area.remove(KEY);
  }
}
