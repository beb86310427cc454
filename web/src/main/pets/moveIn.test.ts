// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { memoryArea } from '../../frame/diagnostics/testing/memoryArea';
import type { CacheFailure } from '../../pet-assets/cacheObservers';
import { readPetWelcome } from '../../pet-assets/playback-manifest/petWelcome';
import type { AssetRequirement, CacheProgress } from '../../pet-assets/schemas';
import { asset, resourceConfig } from '../../pet-assets/testing/fixtures';
import { video } from '../../pet-assets/testing/generationFakes';
import { createMoveIns, MOVE_IN_CHECK_MS, type MoveInDeps } from './moveIn';
import type { MoveInPresentation, MovingPet } from './moveInPresentation';

const PET: MovingPet = { uid: 'u1', petId: 'p1', species: 'cat', name: 'Kumo' };
const SLOTS = ['05-idle-blink', '06-idle-look'];
const CONFIG = resourceConfig('cat', {
  daily: SLOTS.map((slot) => asset('transition_video', slot, { requiredFor: ['pet.display'] })),
});
const STALL_MS = 60_000;
const mutation = { accountUid: 'u1', settings: {}, userPetCache: null };

// Progress of one of the pet's operations at this stage.
function progressOf(stage: 'download' | 'process' | 'publish'): CacheProgress {
  const operation = { kind: 'transition_video' as const, operationId: 'op-1', petId: 'p1' };
  return { ...operation, slot: SLOTS[0], stage, status: 'started', version: 1 };
}

function failure(fields: Partial<CacheFailure> = {}): CacheFailure {
  return {
    error: new Error('HTTP 403 for the display video'),
    errorCode: 'http',
    failureStage: 'download',
    kind: 'transition_video',
    operationId: 'op-1',
    slot: SLOTS[0],
    version: 1,
    petId: PET.petId,
    ...fields,
  };
}

// A move-in over fakes: a manual clock, checks that run when the test lets them, and the cache
// holding as many display videos as `cached` says.
function harness() {
  const calls: string[] = [];
  const shown: (MoveInPresentation | null)[] = [];
  let clock = 1_000_000;
  let cached = 0;
  const wakers: (() => void)[] = [];
  const area = memoryArea();
  const deps: MoveInDeps = {
    invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => {
      calls.push(`${command} ${JSON.stringify(args ?? {})}`);
      return command === 'switch_active_user_pet' ? mutation : true;
    }) as unknown as MoveInDeps['invoke'],
    currentUid: () => 'u1',
    apply: vi.fn(),
    api: {
      listPetGenerations: vi.fn(async () => ({
        jobs: [],
        generatedPoses: [],
        generatedVideos: SLOTS.map((slot) => video(slot, 1)),
        generatedHomeImages: [],
      })),
    },
    resourceConfig: async () => CONFIG,
    readiness: vi.fn(async (_petId: string, requirements: readonly AssetRequirement[]) =>
      requirements.map((requirement, index) => ({
        ...requirement,
        localVersion: index < cached ? 1 : null,
        revision: 0,
        status: index < cached ? ('ready' as const) : ('missing' as const),
      })),
    ),
    onPresentation: (presentation) => shown.push(presentation),
    onRetry: vi.fn(async () => undefined),
    // The interval passes only when the test says so.
    sleep: () => new Promise<void>((resolve) => wakers.push(resolve)),
    now: () => clock,
    stallLimitMs: STALL_MS,
    area,
  };
  const moveIns = createMoveIns(deps);
  return {
    deps,
    welcome: () => readPetWelcome(area, PET.petId),
    moveIns,
    calls,
    shown,
    latest: () => shown.at(-1),
    setCached: (count: number) => {
      cached = count;
    },
    // One check interval passes.
    async tick(ms = MOVE_IN_CHECK_MS) {
      await vi.waitFor(() => expect(wakers.length).toBeGreaterThan(0));
      clock += ms;
      wakers.splice(0).forEach((wake) => wake());
    },
    // Whatever check waits runs now.
    wakeAll: () => wakers.splice(0).forEach((wake) => wake()),
    targets: () => calls.filter((call) => call.startsWith('set_pet_move_in_target')),
  };
}

describe('a move-in', () => {
  beforeEach(() => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it('shows its progress, activates the pet once its display videos are cached, and releases the hold', async () => {
    const h = harness();
    const done = h.moveIns.moveIn(PET);
    expect(h.latest()).toMatchObject({ petId: 'p1', name: 'Kumo', phase: 'loading', progress: null });
    await vi.waitFor(() => expect(h.latest()?.progress).toEqual({ ready: 0, total: 2 }));

    h.moveIns.cacheProgress(progressOf('process'));
    expect(h.latest()?.stage).toBe('process');
    h.setCached(1);
    await h.tick();
    await vi.waitFor(() => expect(h.latest()?.progress).toEqual({ ready: 1, total: 2 }));
    h.setCached(2);
    await h.tick();
    await done;

    expect(h.calls.filter((call) => call.startsWith('switch_active_user_pet'))).toEqual([
      'switch_active_user_pet {"serverId":"p1"}',
    ]);
    expect(h.deps.apply).toHaveBeenCalledWith(mutation);
    // The pet window starts the pet's welcome when it first draws it.
    expect(h.welcome()).toEqual({ pending: true, startedAtMs: null });
    const [hold, release] = h.targets();
    expect(hold).toMatch(/^set_pet_move_in_target \{"petId":"p1","requestId":\d+\}$/);
    expect(release).toBe(hold.replace('"petId":"p1"', '"petId":null'));
    expect(h.latest()).toBeNull();
  });

  it('fails when a file of its pet cannot be cached, releases the hold and shows the failure', async () => {
    const h = harness();
    const done = h.moveIns.moveIn(PET);
    await vi.waitFor(() => expect(h.latest()?.progress).not.toBeNull());
    // Another pet's failure is not this move-in's.
    h.moveIns.cacheFailed(failure({ petId: 'other' }));
    expect(h.latest()?.phase).toBe('loading');

    h.moveIns.cacheFailed(failure());
    await done;

    expect(h.latest()).toMatchObject({
      phase: 'failed',
      failure: { source: 'asset_cache', detail: 'HTTP 403 for the display video' },
    });
    expect(h.targets()).toHaveLength(2);
    expect(h.targets()[1]).toContain('"petId":null');
    expect(h.calls.some((call) => call.startsWith('switch_active_user_pet'))).toBe(false);
    expect(h.welcome()).toBeNull();
  });

  it('ends after a long time without progress instead of checking for ever', async () => {
    const h = harness();
    const done = h.moveIns.moveIn(PET);
    for (let waited = 0; waited < STALL_MS; waited += MOVE_IN_CHECK_MS) {
      await h.tick();
    }
    await done;

    expect(h.latest()).toMatchObject({ phase: 'failed', failure: { source: 'timeout', detail: null } });
    expect(h.targets()[1]).toContain('"petId":null');
    // One check per interval, and none once it ended.
    const checks = vi.mocked(h.deps.readiness as NonNullable<MoveInDeps['readiness']>).mock.calls.length;
    expect(checks).toBe(STALL_MS / MOVE_IN_CHECK_MS + 1);
  });

  it('counts cache progress as a sign of life', async () => {
    const h = harness();
    const done = h.moveIns.moveIn(PET);
    for (let waited = 0; waited < 2 * STALL_MS; waited += MOVE_IN_CHECK_MS) {
      h.moveIns.cacheProgress(progressOf('download'));
      await h.tick();
    }
    expect(h.latest()?.phase).toBe('loading');
    h.setCached(2);
    await vi.waitFor(() => {
      h.wakeAll();
      expect(h.latest()).toBeNull();
    });
    await done;
  });

  it('tries again from the recovery dialog: lists reconciled, a new hold, then the pet moves in', async () => {
    const h = harness();
    const first = h.moveIns.moveIn(PET);
    await vi.waitFor(() => expect(h.latest()?.progress).not.toBeNull());
    h.moveIns.cacheFailed(failure());
    await first;
    const failedAttempt = h.latest()?.attemptId;

    h.setCached(2);
    await h.moveIns.retry();
    expect(h.deps.onRetry).toHaveBeenCalledWith(PET);
    expect(h.latest()).toMatchObject({ phase: 'loading', failure: null });
    expect(h.latest()?.attemptId).not.toBe(failedAttempt);
    await vi.waitFor(() => expect(h.latest()).toBeNull());

    const holds = h.targets().filter((call) => call.includes('"petId":"p1"'));
    const ids = holds.map((call) => Number(/"requestId":(\d+)/.exec(call)?.[1]));
    expect(ids).toHaveLength(2);
    expect(ids[1]).toBeGreaterThan(ids[0]);
    expect(h.targets().filter((call) => call.includes('"petId":null'))).toHaveLength(2);
  });

  it('fails when the pet cannot be made the active pet, with the command\'s text', async () => {
    const h = harness();
    h.setCached(2);
    vi.mocked(h.deps.invoke).mockImplementation(async (command: string) => {
      if (command === 'switch_active_user_pet') {
        throw new Error('Pet cache account changed before the operation completed.');
      }
      return true;
    });
    await h.moveIns.moveIn(PET);
    expect(h.latest()).toMatchObject({
      phase: 'failed',
      failure: { source: 'activation', detail: 'Pet cache account changed before the operation completed.' },
    });
  });

  it('hides the overlay while it goes on, and closes the recovery dialog', async () => {
    const h = harness();
    const done = h.moveIns.moveIn(PET);
    h.moveIns.dismiss();
    expect(h.latest()).toMatchObject({ phase: 'loading', dismissed: true });
    // A failure brings the dialog back even though the overlay was hidden.
    h.moveIns.cacheFailed(failure());
    await done;
    expect(h.latest()).toMatchObject({ phase: 'failed', dismissed: false });

    h.moveIns.dismiss();
    expect(h.latest()).toBeNull();
    await h.moveIns.retry();
    expect(h.deps.onRetry).not.toHaveBeenCalled();
  });

  it('stops waiting when the account changes, and shows nothing', async () => {
    const h = harness();
    let uid: string | null = 'u1';
    h.deps.currentUid = () => uid;
    const done = h.moveIns.moveIn(PET);
    await vi.waitFor(() => expect(h.latest()?.progress).not.toBeNull());
    uid = 'u2';
    await h.tick();
    await done;
    expect(h.latest()).toBeNull();
    expect(h.targets()[1]).toContain('"petId":null');
  });
});
