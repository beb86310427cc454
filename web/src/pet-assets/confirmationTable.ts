// Which results a caller has already handed to the cache, so that two loops sharing a table do
// not cache the same slot and version twice, and a recent success is not repeated.
import type { AssetKind } from './schemas';

export const DEFAULT_CONFIRMATION_TTL_MS = 60_000;

export type ConfirmationEntry =
  | { readonly status: 'inFlight'; readonly version: number }
  | { readonly status: 'succeeded'; readonly version: number; readonly confirmedAtMs: number };

export type ConfirmationTable = Map<string, ConfirmationEntry>;

export function createConfirmationTable(): ConfirmationTable {
  return new Map();
}

export function confirmationKey(kind: AssetKind, slot: string): string {
  return `${kind}:${slot}`;
}

export function isConfirmed(
  entry: ConfirmationEntry | undefined,
  version: number,
  nowMs: number,
  ttlMs: number = DEFAULT_CONFIRMATION_TTL_MS,
): boolean {
  if (entry === undefined || entry.version !== version) {
    return false;
  }
  return entry.status === 'inFlight' || nowMs - entry.confirmedAtMs < ttlMs;
}

// Forgets the successes; results still in flight stay claimed.
export function pruneConfirmationTable(table: ConfirmationTable): void {
  for (const [key, entry] of table) {
    if (entry.status === 'succeeded') {
      table.delete(key);
    }
  }
}
