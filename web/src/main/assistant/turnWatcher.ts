// Turn analytics in the main window: the Ask window opens an entry per submitted operation in
// local storage; each turn report (relayed from the Ask window, found by the 30 s re-check, or
// triggered by a pushed status update) fills in the turn id or, once the turn ended, records
// "ask_turn_finished" once.
import { type AssistantTurn, turnSchema } from '../../ask/api/records';
import { businessOf } from '../../device-socket/frames';
import { featureKeys, localArea, type StorageArea } from '../../frame/storage';

export const RECHECK_MS = 30_000;
export const RECHECK_LIMIT = 64;
export const WITH_TURN_ID_MS = 24 * 3600_000;
export const WITHOUT_TURN_ID_MS = 5 * 60_000;
const TERMINAL = new Set(['completed', 'failed', 'cancelled']);

interface Entry {
  startedAt: number;
  completed: boolean;
  turnId: string | null;
}

function readEntry(text: string | null): Entry | null {
  if (text === null) {
    return null;
  }
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value !== 'object' || value === null) {
      return null;
    }
    const { startedAt, completed, turnId = null } = value as Record<string, unknown>;
    return typeof startedAt === 'number' &&
      Number.isFinite(startedAt) &&
      typeof completed === 'boolean' &&
      (turnId === null || typeof turnId === 'string')
      ? { startedAt, completed, turnId }
      : null;
  } catch {
    return null;
  }
}

export interface TurnLookups {
  getTurn(account: string, turnId: string): Promise<AssistantTurn | null>;
  getTurnByOperation(account: string, operationId: string): Promise<AssistantTurn | null>;
}

export interface TurnWatcherOptions {
  account(): string | null;
  lookups: TurnLookups;
  track(event: string, properties: Record<string, unknown>): void;
  storage?: StorageArea;
  now?: () => number;
}

export interface TurnWatcher {
  // A pushed payload of the device socket for `account`.
  receive(account: string, payload: unknown): void;
  // A turn the Ask window learnt, relayed as "assistant-analytics://turn".
  report(payload: unknown): void;
  // One round of the re-check (the timer runs it every 30 s).
  recheck(): Promise<void>;
  dispose(): void;
}

export function createTurnWatcher(options: TurnWatcherOptions): TurnWatcher {
  const storage = options.storage ?? localArea;
  const now = options.now ?? Date.now;
  const looking = new Set<string>();
  let disposed = false;

  const apply = (account: string, turn: AssistantTurn) => {
    const key = featureKeys.askAnalytics(account, turn.operationId);
    const entry = readEntry(storage.read(key));
    if (entry === null || entry.completed) {
      return;
    }
    if (!TERMINAL.has(turn.status) || turn.completedAt === null) {
      storage.write(key, JSON.stringify({ ...entry, turnId: turn.id }));
      return;
    }
    storage.write(key, JSON.stringify({ ...entry, completed: true, turnId: turn.id }));
    options.track('ask_turn_finished', {
      operation_id: turn.operationId,
      turn_id: turn.id,
      duration_ms: Math.max(0, Date.parse(turn.completedAt) - entry.startedAt),
      result: turn.status,
    });
  };

  // One lookup at a time per turn or operation; an answer for an account that left is dropped.
  const lookUp = async (account: string, id: string, find: () => Promise<AssistantTurn | null>) => {
    if (looking.has(id)) {
      return;
    }
    looking.add(id);
    try {
      const turn = await find();
      if (turn !== null && !disposed && options.account() === account) {
        apply(account, turn);
      }
    } catch (error) {
      console.warn('[ask] turn analytics lookup failed', error);
    } finally {
      looking.delete(id);
    }
  };

  const recheck = async () => {
    const account = options.account();
    if (account === null || disposed) {
      return;
    }
    const prefix = featureKeys.askAnalytics(account, '');
    const open: { operationId: string; entry: Entry }[] = [];
    for (const key of storage.keys()) {
      const entry = key.startsWith(prefix) ? readEntry(storage.read(key)) : null;
      if (entry !== null && !entry.completed) {
        open.push({ operationId: key.slice(prefix.length), entry });
      }
    }
    const at = now();
    await Promise.all(
      open.slice(-RECHECK_LIMIT).map(({ operationId, entry }) => {
        const turnId = entry.turnId;
        if (at - entry.startedAt > (turnId === null ? WITHOUT_TURN_ID_MS : WITH_TURN_ID_MS)) {
          return undefined;
        }
        return turnId === null
          ? lookUp(account, operationId, () => options.lookups.getTurnByOperation(account, operationId))
          : lookUp(account, turnId, () => options.lookups.getTurn(account, turnId));
      }),
    );
  };

  const timer = setInterval(() => void recheck(), RECHECK_MS);

  return {
    receive(account, payload) {
      const business = businessOf(payload);
      const turnId = business?.args.turn_id;
      if (
        disposed ||
        business?.type !== 'turn_status_update' ||
        !TERMINAL.has(String(business.args.status)) ||
        typeof turnId !== 'string' ||
        options.account() !== account
      ) {
        return;
      }
      void lookUp(account, turnId, () => options.lookups.getTurn(account, turnId));
    },
    report(payload) {
      if (disposed || typeof payload !== 'object' || payload === null) {
        return;
      }
      const { accountId, turn } = payload as { accountId?: unknown; turn?: unknown };
      const parsed = turnSchema.safeParse(turn);
      if (
        Object.keys(payload).length === 2 &&
        typeof accountId === 'string' &&
        accountId === options.account() &&
        parsed.success
      ) {
        apply(accountId, parsed.data);
      }
    },
    recheck,
    dispose() {
      disposed = true;
      clearInterval(timer);
    },
  };
}
