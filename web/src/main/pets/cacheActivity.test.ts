// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import type { CacheFailure, CacheOperation } from '../../pet-assets/cacheObservers';
import { CACHE_CHANGE_EVENT, CACHE_PROGRESS_EVENT, followCacheActivity } from './cacheActivity';

const OWN: CacheOperation = {
  accountUid: 'u1',
  kind: 'transition_video',
  operationId: 'op-own',
  petId: 'p1',
  slot: '05-idle-blink',
  version: 2,
};

function change(phase: 'download_started' | 'published', operationId = OWN.operationId) {
  return {
    petId: 'p1',
    kind: 'transition_video',
    slot: '05-idle-blink',
    operationId,
    previousVersion: 1,
    version: 2,
    reason: 'version_changed',
    revisionBefore: 3,
    revisionAfter: phase === 'published' ? 4 : 3,
    phase,
    manifestPersisted: phase === 'published',
  };
}

function progress(operationId: string, stage = 'download', status = 'started') {
  return { kind: 'transition_video', operationId, petId: 'p1', slot: '05-idle-blink', stage, status, version: 2 };
}

function failure(operationId = OWN.operationId): CacheFailure {
  return {
    error: new Error('HTTP 403'),
    errorCode: 'http',
    failureStage: 'download',
    kind: 'transition_video',
    operationId,
    slot: '05-idle-blink',
    version: 2,
    petId: 'p1',
  };
}

// The observer lists of one window, driven by the test as the cache loop would.
function observerLists() {
  const start = new Set<(operation: CacheOperation) => void>();
  const failed = new Set<(failure: CacheFailure) => void>();
  const settled = new Set<(operation: CacheOperation) => void>();
  const add =
    <T,>(set: Set<(event: T) => void>) =>
    (observer: (event: T) => void) => {
      set.add(observer);
      return () => {
        set.delete(observer);
      };
    };
  return {
    lists: { onStart: add(start), onFailure: add(failed), onSettled: add(settled) },
    start: (operation: CacheOperation) => start.forEach((observer) => observer(operation)),
    fail: (event: CacheFailure) => failed.forEach((observer) => observer(event)),
    settle: (operation: CacheOperation) => settled.forEach((observer) => observer(operation)),
    count: () => start.size + failed.size + settled.size,
  };
}

describe('the main window following cache activity', () => {
  let bridge: FakeBridge;
  let track: ReturnType<typeof vi.fn<(name: string, properties: Record<string, unknown>) => void>>;
  let uid: string | null;
  let timers: (() => void)[];

  beforeEach(() => {
    bridge = createFakeBridge({ label: 'main' });
    track = vi.fn();
    uid = 'u1';
    timers = [];
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  async function follow(hooks: { onProgress?: () => void; onFailure?: (f: CacheFailure) => void } = {}) {
    const observers = observerLists();
    const stop = followCacheActivity({
      currentUid: () => uid,
      track,
      ...hooks,
      observers: observers.lists,
      setTimer: (run) => timers.push(run),
    });
    await bridge.settle();
    return { observers, stop };
  }

  it('reports its own operations\' downloads, publications and progress, and nothing of others', async () => {
    const onProgress = vi.fn();
    const { observers } = await follow({ onProgress });
    observers.start(OWN);

    for (const payload of [change('download_started'), change('published'), change('published', 'op-other')]) {
      bridge.deliver(CACHE_CHANGE_EVENT, payload);
    }
    bridge.deliver(CACHE_PROGRESS_EVENT, progress('op-own', 'process'));
    bridge.deliver(CACHE_PROGRESS_EVENT, progress('op-other'));
    // A slot past 160 characters does not validate and is dropped.
    bridge.deliver(CACHE_PROGRESS_EVENT, { ...progress('op-own'), slot: 'x'.repeat(161) });
    await bridge.settle();

    expect(track.mock.calls.map(([name]) => name)).toEqual([
      'pet_asset_download_started',
      'pet_asset_cache_changed',
      'pet_asset_preparation_progress',
    ]);
    expect(track.mock.calls[0][1]).toMatchObject({
      pet_id: 'p1',
      operation_id: 'op-own',
      asset_kind: 'transition_video',
      download_reason: 'version_changed',
      previous_version: 1,
    });
    expect(track.mock.calls[2][1]).toEqual({
      pet_id: 'p1',
      operation_id: 'op-own',
      slot: '05-idle-blink',
      version: 2,
      asset_kind: 'transition_video',
      stage: 'process',
      status: 'started',
    });
    expect(onProgress).toHaveBeenCalledTimes(1);
  });

  it('reports a failure once per operation, with what its download said, and hands every one on', async () => {
    const onFailure = vi.fn();
    const { observers } = await follow({ onFailure });
    observers.start(OWN);
    bridge.deliver(CACHE_CHANGE_EVENT, change('download_started'));
    await bridge.settle();
    track.mockClear();

    observers.fail(failure());
    observers.fail(failure());
    observers.fail(failure('op-never-started'));

    expect(track.mock.calls).toEqual([
      [
        'pet_asset_cache_failed',
        {
          pet_id: 'p1',
          operation_id: 'op-own',
          asset_kind: 'transition_video',
          slot: '05-idle-blink',
          version: 2,
          error_code: 'http',
          failure_stage: 'download',
          download_reason: 'version_changed',
          previous_version: 1,
        },
      ],
    ]);
    expect(onFailure).toHaveBeenCalledTimes(2);
  });

  it('ignores operations started under another account, and forgets settled ones', async () => {
    const onFailure = vi.fn();
    const { observers } = await follow({ onFailure });
    observers.start({ ...OWN, accountUid: 'u2' });
    observers.fail(failure());
    expect(onFailure).not.toHaveBeenCalled();

    observers.start(OWN);
    observers.settle(OWN);
    timers.forEach((run) => run());
    bridge.deliver(CACHE_CHANGE_EVENT, change('published'));
    await bridge.settle();
    expect(track).not.toHaveBeenCalled();
  });

  it('stops listening and observing', async () => {
    const { observers, stop } = await follow();
    expect(bridge.listenerCount(CACHE_CHANGE_EVENT)).toBe(1);
    expect(bridge.listenerCount(CACHE_PROGRESS_EVENT)).toBe(1);
    stop();
    await bridge.settle();
    expect(bridge.listenerCount(CACHE_CHANGE_EVENT)).toBe(0);
    expect(bridge.listenerCount(CACHE_PROGRESS_EVENT)).toBe(0);
    expect(observers.count()).toBe(0);
  });
});
