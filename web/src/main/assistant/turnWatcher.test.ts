import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { AssistantTurn } from '../../ask/api/records';
import type { StorageArea } from '../../frame/storage';
import { createTurnWatcher, RECHECK_LIMIT, RECHECK_MS, type TurnLookups } from './turnWatcher';

const ACCOUNT = 'user-1';
const T0 = Date.parse('2026-12-17T10:00:00Z');
const uuid = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
const key = (operation: string, account = ACCOUNT) => `ask:analytics:${account}:${operation}`;

function memoryArea(): StorageArea & { map: Map<string, string> } {
  const map = new Map<string, string>();
  return {
    name: 'local',
    map,
    read: (k) => map.get(k) ?? null,
    write: (k, text) => (map.set(k, text), true),
    remove: (k) => void map.delete(k),
    keys: () => [...map.keys()],
  };
}

function turn(n: number, status: AssistantTurn['status'], completedAt: string | null = null): AssistantTurn {
  return {
    id: uuid(100 + n),
    conversationId: uuid(999),
    operationId: uuid(n),
    status,
    attempt: 0,
    safeErrorCode: null,
    createdAt: '2026-12-17T10:00:00Z',
    completedAt,
  };
}

function setup(account: string | null = ACCOUNT) {
  const storage = memoryArea();
  const track = vi.fn();
  const lookups: TurnLookups = {
    getTurn: vi.fn(() => Promise.resolve(null)),
    getTurnByOperation: vi.fn(() => Promise.resolve(null)),
  };
  const watcher = createTurnWatcher({ account: () => account, lookups, track, storage, now: () => T0 + 60_000 });
  const open = (n: number, entry: object = { startedAt: T0, completed: false }) =>
    storage.write(key(uuid(n)), JSON.stringify(entry));
  return { storage, track, lookups, watcher, open };
}

describe('the turn watcher', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('stores the turn id of a running turn, then records ask_turn_finished once when it ends', () => {
    const { storage, track, watcher, open } = setup();
    open(1);
    watcher.report({ accountId: ACCOUNT, turn: turn(1, 'responding') });
    expect(JSON.parse(storage.read(key(uuid(1)))!)).toEqual({ startedAt: T0, completed: false, turnId: uuid(101) });
    const ended = turn(1, 'completed', '2026-12-17T10:00:02.500Z');
    watcher.report({ accountId: ACCOUNT, turn: ended });
    watcher.report({ accountId: ACCOUNT, turn: ended });
    expect(track.mock.calls).toEqual([
      ['ask_turn_finished', { operation_id: uuid(1), turn_id: uuid(101), duration_ms: 2500, result: 'completed' }],
    ]);
    watcher.dispose();
  });

  it.each<[string, () => unknown, object | string | null]>([
    ['another account', () => ({ accountId: 'user-2', turn: turn(1, 'completed', '2026-12-17T10:00:01Z') }), { startedAt: T0, completed: false }],
    ['an extra key', () => ({ accountId: ACCOUNT, turn: turn(1, 'failed', '2026-12-17T10:00:01Z'), more: 1 }), { startedAt: T0, completed: false }],
    ['a turn that breaks its schema', () => ({ accountId: ACCOUNT, turn: { ...turn(1, 'completed'), id: 'x' } }), { startedAt: T0, completed: false }],
    ['an unreadable entry', () => ({ accountId: ACCOUNT, turn: turn(1, 'completed', '2026-12-17T10:00:01Z') }), 'not json'],
  ])('ignores a report with %s', (_, payload, entry) => {
    const { storage, track, watcher } = setup();
    storage.write(key(uuid(1)), typeof entry === 'string' ? entry : JSON.stringify(entry));
    watcher.report(payload());
    expect(track).not.toHaveBeenCalled();
    watcher.dispose();
  });

  it('never reports a duration below 0', () => {
    const { track, watcher, open } = setup();
    open(1, { startedAt: T0 + 10_000, completed: false });
    watcher.report({ accountId: ACCOUNT, turn: turn(1, 'cancelled', '2026-12-17T10:00:01Z') });
    expect(track.mock.calls[0][1]).toMatchObject({ duration_ms: 0, result: 'cancelled' });
    watcher.dispose();
  });

  it('re-checks every 30 s the last 64 open entries still worth a lookup, by turn or operation id', async () => {
    const { lookups, watcher, open } = setup();
    for (let n = 1; n <= RECHECK_LIMIT + 2; n += 1) {
      open(n, { startedAt: T0, completed: false, turnId: uuid(100 + n) });
    }
    // Without a turn id an entry is looked up for 5 minutes only.
    open(200, { startedAt: T0, completed: false });
    open(201, { startedAt: T0 - 10 * 60_000, completed: false });
    open(202, { startedAt: T0, completed: true });
    await vi.advanceTimersByTimeAsync(RECHECK_MS);
    expect(vi.mocked(lookups.getTurnByOperation).mock.calls).toEqual([[ACCOUNT, uuid(200)]]);
    const looked = vi.mocked(lookups.getTurn).mock.calls.map(([, id]) => id);
    expect(looked).toHaveLength(RECHECK_LIMIT - 2);
    expect(looked).not.toContain(uuid(101));
    expect(looked).toContain(uuid(100 + RECHECK_LIMIT + 2));
    watcher.dispose();
  });

  it('looks a pushed terminal status update up once at a time, for the watched account only', async () => {
    const { lookups, track, watcher, open } = setup();
    open(1);
    let answer: (turn: AssistantTurn) => void = () => undefined;
    vi.mocked(lookups.getTurn).mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    const push = (status: string, account = ACCOUNT) =>
      watcher.receive(account, {
        event: 'resource.state_changed.v1',
        content: { business_type: 'turn_status_update', args: { turn_id: uuid(101), status } },
      });
    push('responding');
    push('completed', 'user-2');
    push('completed');
    push('completed');
    expect(lookups.getTurn).toHaveBeenCalledTimes(1);
    answer(turn(1, 'completed', '2026-12-17T10:00:03Z'));
    await vi.advanceTimersByTimeAsync(0);
    expect(track).toHaveBeenCalledTimes(1);
    watcher.dispose();
  });
});
