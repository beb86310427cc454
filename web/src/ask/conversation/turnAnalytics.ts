// The Ask side of turn analytics: an entry per operation when a message is sent, and every turn
// the window learns reported to the main window, which times the turn to its end.
import { emitTo } from '../../frame/bridge';
import { featureKeys } from '../../frame/storage/keys';
import type { StorageArea } from '../../frame/storage/storageArea';

export const TURN_ANALYTICS_EVENT = 'assistant-analytics://turn';
export const ANALYTICS_RETENTION_MS = 30 * 24 * 60 * 60 * 1000;

interface Entry {
  startedAt: number;
}

function startedAt(text: string | null): number | null {
  try {
    const entry = JSON.parse(text ?? '') as Partial<Entry> | null;
    return typeof entry?.startedAt === 'number' && Number.isFinite(entry.startedAt) ? entry.startedAt : null;
  } catch {
    return null;
  }
}

// Drops entries older than the retention or unreadable, then opens the operation's entry.
export function openTurnAnalyticsEntry(area: StorageArea, accountId: string, operationId: string, now: number): void {
  for (const key of area.keys()) {
    if (!key.startsWith(featureKeys.askAnalyticsPrefix) && !key.startsWith(featureKeys.askQuotaPrefix)) {
      continue;
    }
    const started = startedAt(area.read(key));
    if (started === null || now - started > ANALYTICS_RETENTION_MS) {
      area.remove(key);
    }
  }
  const key = featureKeys.askAnalytics(accountId, operationId);
  if (area.read(key) === null) {
    area.write(key, JSON.stringify({ startedAt: now, completed: false, turnId: null }));
  }
}

export function reportTurn(accountId: string, turn: unknown): void {
  emitTo('main', TURN_ANALYTICS_EVENT, { accountId, turn }).catch(() => {
    // Analytics never disturbs the chat.
  });
}
