// Drops a repeat of the same step of one operation within 30 seconds.
import { BoundedMap } from './boundedMap';

export const DEDUPLICATION_WINDOW_MS = 30_000;
const MAX_FINGERPRINT = 16_384;
const KEYS = 512;

export const DEDUPLICATED_NAMES: ReadonlySet<string> = new Set([
  'pet_asset_download_started',
  'pet_asset_cache_changed',
  'pet_asset_preparation_progress',
  'pet_asset_preparation_finished',
  'skill_preparation_finished',
  'pet_display_preparation_finished',
]);

function sortedKeys(value: unknown): unknown {
  if (Array.isArray(value)) {
    return value.map(sortedKeys);
  }
  if (typeof value === 'object' && value !== null) {
    const sorted: Record<string, unknown> = {};
    for (const key of Object.keys(value).sort()) {
      sorted[key] = sortedKeys((value as Record<string, unknown>)[key]);
    }
    return sorted;
  }
  return value;
}

export function fingerprintOf(name: string, properties: Readonly<Record<string, unknown>>): string {
  const { occurred_at_ms: _occurred, observed_at_ms: _observed, ...rest } = properties;
  return JSON.stringify([name, sortedKeys(rest)]);
}

export type DeduplicationKey = readonly [account: string | null, kind: string, id: string];

export class Deduplicator {
  private readonly seen = new BoundedMap<string, { fingerprint: string; at: number }>(KEYS);

  forget(key: DeduplicationKey): void {
    this.seen.delete(JSON.stringify(key));
  }

  clear(): void {
    this.seen.clear();
  }

  // False when the event repeats the one its key remembers.
  admit(
    key: DeduplicationKey,
    name: string,
    properties: Readonly<Record<string, unknown>>,
    now: number,
  ): boolean {
    const fingerprint = fingerprintOf(name, properties);
    if (fingerprint.length > MAX_FINGERPRINT) {
      return true;
    }
    const id = JSON.stringify(key);
    const last = this.seen.get(id);
    if (
      last !== undefined &&
      last.fingerprint === fingerprint &&
      last.at <= now &&
      now - last.at < DEDUPLICATION_WINDOW_MS
    ) {
      return false;
    }
    this.seen.set(id, { fingerprint, at: now });
    return true;
  }
}
