// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { ApiRequestError } from '../frame/api';
import { deferred } from '../frame/testing/deferred';
import type { ReminderNativeClient } from './nativeClient';
import type { ReminderAccountState, ReminderOperation, ReminderSnapshot } from './schemas';
import { ReminderSyncCoordinator, type SyncCoordinatorDeps } from './syncCoordinator';
import {
  ACCOUNT,
  accountState,
  appliedResult,
  createOperation,
  EMPTY_SNAPSHOT,
  REMINDER_ID,
} from './testing';

const SIGN_IN = 'Sign in before editing reminders.';
const CHANGED = 'Reminder account changed before the edit was saved.';

// A native replica of one queue: applying a result removes its operation, as the native side does.
function fakeNative(initial: ReminderOperation[] = []) {
  let queue = [...initial];
  const native = {
    activate: vi.fn(async (accountId: string | null, _epoch: number) =>
      accountId === null ? null : accountState(queue),
    ),
    getState: vi.fn(async () => accountState(queue)),
    commit: vi.fn(async (_id: string, _epoch: number, operation: ReminderOperation) => {
      queue.push(operation);
      return accountState(queue);
    }),
    applySync: vi.fn(async (_id: string, _epoch: number, result: { operationId: string } | null) => {
      if (result !== null) {
        queue = queue.filter((operation) => operation.operationId !== result.operationId);
      }
      return { account: accountState(queue), conflictOutcome: null };
    }),
  } satisfies ReminderNativeClient;
  return { native, queue: () => queue };
}

function coordinatorWith(native: ReminderNativeClient, overrides: Partial<SyncCoordinatorDeps> = {}) {
  const deps = {
    native,
    list: vi.fn(async (_id: string, _signal: AbortSignal): Promise<ReminderSnapshot> => EMPTY_SNAPSHOT),
    send: vi.fn(async (_id: string, operation: ReminderOperation, _signal: AbortSignal) => ({
      result: appliedResult(operation),
      snapshot: EMPTY_SNAPSHOT,
    })),
    onState: vi.fn(),
    onConflict: vi.fn(),
    onError: vi.fn(),
    onActivationError: vi.fn(),
    onRefusal: vi.fn(),
    warn: vi.fn(),
    texts: { signInBeforeEditing: () => SIGN_IN, accountChangedBeforeSave: () => CHANGED },
  };
  return { coordinator: new ReminderSyncCoordinator({ ...deps, ...overrides }), deps };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

describe('reminder sync coordinator', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('activates under a new epoch, reports the state and fetches the snapshot once', async () => {
    const { native } = fakeNative();
    const { coordinator, deps } = coordinatorWith(native);
    await expect(coordinator.activate(ACCOUNT)).resolves.toEqual(accountState());
    await flush();
    expect(native.activate).toHaveBeenCalledWith(ACCOUNT, 1);
    expect(deps.list).toHaveBeenCalledTimes(1);
    expect(native.applySync).toHaveBeenCalledWith(ACCOUNT, 1, null, EMPTY_SNAPSHOT);
    expect(deps.onState).toHaveBeenCalledTimes(2);
    // Every 5 minutes after that.
    await vi.advanceTimersByTimeAsync(300_000);
    expect(deps.list).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(300_000);
    expect(deps.list).toHaveBeenCalledTimes(3);
  });

  it('collapses three requests made during an exchange into one further exchange', async () => {
    const { native } = fakeNative();
    const held = deferred<ReminderSnapshot>();
    const list = vi.fn().mockReturnValueOnce(held.promise).mockResolvedValue(EMPTY_SNAPSHOT);
    const { coordinator } = coordinatorWith(native, { list });
    await coordinator.activate(ACCOUNT);
    await flush();
    expect(list).toHaveBeenCalledTimes(1);
    coordinator.requestSync();
    coordinator.requestSync();
    coordinator.requestSync();
    held.resolve(EMPTY_SNAPSHOT);
    await flush();
    expect(list).toHaveBeenCalledTimes(2);
    expect(native.applySync).toHaveBeenCalledTimes(2);
  });

  it('sends two pending operations in two POST exchanges in order, without a GET', async () => {
    const first = createOperation();
    const second = createOperation({ kind: 'delete' } as Partial<ReminderOperation>);
    const { native, queue } = fakeNative([first, second]);
    const { coordinator, deps } = coordinatorWith(native);
    await coordinator.activate(ACCOUNT);
    await flush();
    expect(deps.send.mock.calls.map(([, operation]) => operation.operationId)).toEqual([
      first.operationId,
      second.operationId,
    ]);
    expect(deps.list).not.toHaveBeenCalled();
    expect(queue()).toEqual([]);
  });

  it('aborts an exchange whose account changes in flight and never applies its answer', async () => {
    const { native } = fakeNative([createOperation()]);
    const held = deferred<never>();
    let signal: AbortSignal | undefined;
    const { coordinator, deps } = coordinatorWith(native);
    deps.send.mockImplementationOnce((_id: string, _operation: ReminderOperation, exchangeSignal: AbortSignal) => {
      signal = exchangeSignal;
      return held.promise;
    });
    await coordinator.activate(ACCOUNT);
    await flush();
    await coordinator.activate('uid-bob');
    expect(signal?.aborted).toBe(true);
    held.reject(new DOMException('aborted', 'AbortError'));
    await flush();
    expect(native.applySync.mock.calls.map(([id]) => id)).not.toContain(ACCOUNT);
    expect(deps.onError).not.toHaveBeenCalled();
  });

  it('retries failed exchanges after 1, 5, 15, 60 and 60 s, and from 1 s again after a success', async () => {
    const { native } = fakeNative();
    let failing = true;
    const list = vi.fn(async () => {
      if (failing) {
        throw new ApiRequestError(503, 'List reminders failed');
      }
      return EMPTY_SNAPSHOT;
    });
    const { coordinator, deps } = coordinatorWith(native, { list });
    await coordinator.activate(ACCOUNT);
    await flush();
    for (const expected of [1000, 5000, 15000, 60000, 60000]) {
      const before = list.mock.calls.length;
      await vi.advanceTimersByTimeAsync(expected - 1);
      expect(list.mock.calls.length).toBe(before);
      await vi.advanceTimersByTimeAsync(1);
      expect(list.mock.calls.length).toBe(before + 1);
    }
    expect(deps.onError).toHaveBeenCalledTimes(6);
    failing = false;
    await vi.advanceTimersByTimeAsync(60000);
    failing = true;
    coordinator.requestSync();
    await flush();
    const afterSuccess = list.mock.calls.length;
    await vi.advanceTimersByTimeAsync(1000);
    expect(list.mock.calls.length).toBe(afterSuccess + 1);
  });

  it('makes a commit issued during the activation wait for it', async () => {
    const { native } = fakeNative();
    const held = deferred<ReminderAccountState>();
    native.activate.mockReturnValueOnce(held.promise);
    const { coordinator } = coordinatorWith(native);
    void coordinator.activate(ACCOUNT);
    const committed = coordinator.commit(createOperation());
    await flush();
    expect(native.commit).not.toHaveBeenCalled();
    held.resolve(accountState());
    await expect(committed).resolves.toMatchObject({ pendingOperations: [expect.anything()] });
    expect(native.commit).toHaveBeenCalledWith(ACCOUNT, 1, expect.objectContaining({ kind: 'create' }));
  });

  it('fails a commit without an activated account with the sign-in text', async () => {
    const { native } = fakeNative();
    const { coordinator } = coordinatorWith(native);
    await expect(coordinator.commit(createOperation())).rejects.toThrow(SIGN_IN);
    await coordinator.activate(null);
    await expect(coordinator.commit(createOperation())).rejects.toThrow(SIGN_IN);
  });

  it('retries a commit the native side refuses for a passing reason until the account changes', async () => {
    const { native } = fakeNative();
    native.commit.mockRejectedValue('poisoned lock: another task failed inside');
    const { coordinator, deps } = coordinatorWith(native);
    await coordinator.activate(ACCOUNT);
    const committed = coordinator.commit(createOperation());
    const outcome = committed.then(
      () => 'resolved',
      (error: Error) => error.message,
    );
    await vi.advanceTimersByTimeAsync(1000 + 5000 + 15000 + 60000 + 60000);
    expect(native.commit).toHaveBeenCalledTimes(6);
    expect(deps.onError).toHaveBeenCalledTimes(6);
    coordinator.deactivate();
    await vi.advanceTimersByTimeAsync(60000);
    await expect(outcome).resolves.toBe(CHANGED);
  });

  it.each([
    ['invalid triggerAt'],
    ['operationId already used with different parameters'],
    ['reminder state unavailable: unsupported reminder state schema version 1'],
  ])('fails a commit at once when the native side answers "%s"', async (refusal) => {
    const { native } = fakeNative();
    native.commit.mockRejectedValue(refusal);
    const { coordinator, deps } = coordinatorWith(native);
    await coordinator.activate(ACCOUNT);
    await expect(coordinator.commit(createOperation())).rejects.toThrow(refusal);
    expect(native.commit).toHaveBeenCalledTimes(1);
    expect(deps.onError).not.toHaveBeenCalled();
  });

  it('lets the server state win over an operation it refuses for good, and sends the next one', async () => {
    const refused = createOperation();
    const later = createOperation({ kind: 'delete' } as Partial<ReminderOperation>);
    const { native, queue } = fakeNative([refused, later]);
    const send = vi.fn(async (_id: string, operation: ReminderOperation) => {
      if (operation.operationId === refused.operationId) {
        throw new ApiRequestError(400, 'operationId already used with different parameters');
      }
      return { result: appliedResult(operation), snapshot: EMPTY_SNAPSHOT };
    });
    const { coordinator, deps } = coordinatorWith(native, { send });
    await coordinator.activate(ACCOUNT);
    await flush();
    expect(native.applySync.mock.calls[0]?.slice(2)).toEqual([
      {
        operationId: refused.operationId,
        reminderId: REMINDER_ID,
        outcome: 'stale_generation',
        replayed: false,
        currentScheduleGeneration: null,
      },
      EMPTY_SNAPSHOT,
    ]);
    expect(deps.warn).toHaveBeenCalledWith(
      expect.stringContaining(refused.operationId),
      'operationId already used with different parameters',
    );
    expect(send.mock.calls.map(([, operation]) => operation.operationId)).toEqual([
      refused.operationId,
      later.operationId,
    ]);
    expect(queue()).toEqual([]);
    expect(deps.onError).not.toHaveBeenCalled();
    expect(deps.onRefusal).toHaveBeenCalledExactlyOnceWith(refused, 'operationId already used with different parameters');
  });

  it('tries a failed activation again after the retry delays, under the same epoch, until it takes', async () => {
    const { native } = fakeNative();
    const works = native.activate.getMockImplementation();
    native.activate.mockRejectedValue('No space left on device');
    const { coordinator, deps } = coordinatorWith(native);
    await expect(coordinator.activate(ACCOUNT)).rejects.toBe('No space left on device');
    expect(deps.onActivationError).toHaveBeenCalledTimes(1);
    // A commit meanwhile fails at once instead of waiting for the retries.
    await expect(coordinator.commit(createOperation())).rejects.toThrow(SIGN_IN);
    for (const [wait, calls] of [[999, 1], [1, 2], [5000, 3], [15000, 4], [60000, 5]] as const) {
      await vi.advanceTimersByTimeAsync(wait);
      expect(native.activate).toHaveBeenCalledTimes(calls);
    }
    expect(deps.onActivationError).toHaveBeenCalledTimes(5);
    native.activate.mockImplementation(works!);
    await vi.advanceTimersByTimeAsync(60000);
    expect(native.activate.mock.calls).toEqual(Array(6).fill([ACCOUNT, 1]));
    expect(deps.onState).toHaveBeenCalledWith(ACCOUNT, accountState());
    expect(coordinator.activeAccountId()).toBe(ACCOUNT);
    expect(deps.list).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(120000);
    expect(native.activate).toHaveBeenCalledTimes(6);
  });

  it('stops retrying an activation once the account changes, and never retries an unusable replica', async () => {
    const { native } = fakeNative();
    native.activate.mockRejectedValueOnce('Permission denied');
    const { coordinator } = coordinatorWith(native);
    await expect(coordinator.activate(ACCOUNT)).rejects.toBe('Permission denied');
    coordinator.deactivate();
    await vi.advanceTimersByTimeAsync(5000);
    expect(native.activate).toHaveBeenCalledTimes(1);

    native.activate.mockRejectedValue('reminder state unavailable: unsupported reminder state schema version 1');
    const unusable = coordinatorWith(native);
    await expect(unusable.coordinator.activate(ACCOUNT)).rejects.toMatch(/unavailable/);
    await vi.advanceTimersByTimeAsync(120000);
    expect(native.activate).toHaveBeenCalledTimes(2);
    expect(unusable.deps.onActivationError).toHaveBeenCalledTimes(1);
  });

  it.each([401, 408, 429, 500, 503])('keeps the head operation queued after a %i and retries', async (status) => {
    const head = createOperation();
    const { native, queue } = fakeNative([head]);
    const send = vi.fn(async () => {
      throw new ApiRequestError(status, 'no');
    });
    const { coordinator, deps } = coordinatorWith(native, { send });
    await coordinator.activate(ACCOUNT);
    await flush();
    expect(deps.list).not.toHaveBeenCalled();
    expect(native.applySync).not.toHaveBeenCalled();
    expect(deps.onError).toHaveBeenCalledTimes(1);
    expect(queue()).toEqual([head]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(send).toHaveBeenCalledTimes(2);
  });

  it('reports a conflict outcome, and none for null', async () => {
    const { native } = fakeNative();
    native.applySync
      .mockResolvedValueOnce({ account: accountState(), conflictOutcome: 'deletion_won' } as never)
      .mockResolvedValueOnce({ account: accountState(), conflictOutcome: null } as never);
    const { coordinator, deps } = coordinatorWith(native);
    await coordinator.activate(ACCOUNT);
    await flush();
    coordinator.requestSync();
    await flush();
    expect(native.applySync).toHaveBeenCalledTimes(2);
    expect(deps.onConflict.mock.calls).toEqual([['deletion_won']]);
  });

  it('refuses to activate once disposed, and drops a refresh for a changed account', async () => {
    const { native } = fakeNative();
    const held = deferred<ReminderAccountState>();
    const { coordinator, deps } = coordinatorWith(native);
    await coordinator.activate(ACCOUNT);
    await flush();
    const reported = deps.onState.mock.calls.length;
    native.getState.mockReturnValueOnce(held.promise);
    const refreshed = coordinator.refreshLocalStateAndSync();
    await flush();
    coordinator.dispose();
    held.resolve(accountState());
    await expect(refreshed).resolves.toBeNull();
    expect(deps.onState).toHaveBeenCalledTimes(reported);
    await expect(coordinator.activate(ACCOUNT)).rejects.toThrow('Reminder sync coordinator is disposed.');
  });
});
