// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { ResourceAsset } from '../resource-config';
import { asset, resourceConfig } from '../testing/fixtures';
import { fakeGenerationBackEnd, job, PET, pose, video } from '../testing/generationFakes';
import {
  SETTLED_CHECK_MS,
  startPetGenerationSweep,
  type SweepDeps,
  type SweepPet,
  sweepBackoffMs,
  SWEEP_PAUSE_MS,
  UNSETTLED_CHECK_MS,
} from './sweep';

const ASSETS: ResourceAsset[] = [
  asset('pose_image', '03-sphinx'),
  asset('transition_video', '05-idle-sphinx-blink', { requiredFor: ['pet.display'], dependencies: ['pose:03-sphinx'] }),
];
const OTHER = 'a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d';

function sweepPet(id: string, fields: Partial<SweepPet> = {}): SweepPet {
  return {
    id,
    serverId: id,
    species: 'cat',
    source: 'user',
    hasReferenceSelection: true,
    serverGenerationStatus: 'generating',
    generatedImagePaths: [],
    generatedVideoPaths: [],
    ...fields,
  };
}

describe('sweep back-off', () => {
  it.each([
    [0, 5_000],
    [1, 10_000],
    [2, 20_000],
    [5, 160_000],
    [6, 300_000],
    [9, 300_000],
  ])('after %i failures waits %i ms without jitter', (failures, delay) => {
    expect(sweepBackoffMs(failures)).toBe(delay);
  });

  it('adds at most 20 % at random', () => {
    expect(sweepBackoffMs(2, () => 0)).toBe(20_000);
    expect(sweepBackoffMs(2, () => 0.5)).toBe(22_000);
    expect(sweepBackoffMs(2, () => 0.999_999)).toBeLessThan(24_000);
    expect(sweepBackoffMs(9, () => 0.999_999)).toBeLessThan(360_000);
  });
});

describe('petGenerationSweep', () => {
  let backEnd: ReturnType<typeof fakeGenerationBackEnd>;
  let pets: SweepPet[];
  let fg: { setUp: string | null; selected: string | null; active: string | null };
  let notices: ((petId: string) => void) | null;
  let cachedGroups: string[][];
  let online: boolean;

  beforeEach(() => {
    vi.useFakeTimers();
    backEnd = fakeGenerationBackEnd();
    pets = [sweepPet(PET)];
    fg = { setUp: null, selected: PET, active: null };
    notices = null;
    cachedGroups = [];
    online = true;
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  function start(extra: Partial<SweepDeps> = {}) {
    return startPetGenerationSweep({
      api: backEnd.api,
      pets: () => pets,
      foreground: () => fg,
      configFor: (species) => (species === 'cat' ? resourceConfig('cat', { daily: ASSETS }) : null),
      accountUid: () => 'uid-1',
      isOnline: () => online,
      reconcileObservedPetAssets: async () => undefined,
      apply: () => undefined,
      subscribeNotices: (listener) => {
        notices = listener;
        return () => (notices = null);
      },
      cacheResults: async (_petId, group) => {
        cachedGroups.push(group.results.map((r) => r.slot));
        return null;
      },
      random: () => 0,
      ...extra,
    });
  }

  const readsAt = () => backEnd.reads.map((at) => at - start0);
  let start0 = 0;

  it('passes at once, then checks an unsettled pet after 2 minutes and a settled one after 10', async () => {
    start0 = Date.now();
    const sweep = start();
    await vi.advanceTimersByTimeAsync(0);
    expect(readsAt()).toEqual([0]);
    await vi.advanceTimersByTimeAsync(UNSETTLED_CHECK_MS + SWEEP_PAUSE_MS);
    // Passes run every 5 s; the pet is due 2 minutes after it was read.
    expect(readsAt()).toEqual([0, 120_000]);
    backEnd.state.generatedPoses = [pose('03-sphinx')];
    backEnd.state.generatedVideos = [video('05-idle-sphinx-blink')];
    await vi.advanceTimersByTimeAsync(UNSETTLED_CHECK_MS + SWEEP_PAUSE_MS);
    expect(readsAt()).toEqual([0, 120_000, 240_000]);
    await vi.advanceTimersByTimeAsync(SETTLED_CHECK_MS - UNSETTLED_CHECK_MS);
    expect(readsAt()).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(UNSETTLED_CHECK_MS);
    expect(readsAt()).toEqual([0, 120_000, 240_000, 840_000]);
    sweep.stop();
  });

  it('starts the next pass 5 s after the previous one ended', async () => {
    let release: () => void = () => undefined;
    backEnd.api.listPetGenerations = async () => {
      await new Promise<void>((resolve) => (release = resolve));
      return structuredClone(backEnd.state);
    };
    const passes: number[] = [];
    start0 = Date.now();
    const sweep = start({
      isOnline: () => {
        passes.push(Date.now() - start0);
        return true;
      },
    });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(passes).toEqual([0]);
    release();
    await vi.advanceTimersByTimeAsync(SWEEP_PAUSE_MS * 2);
    expect(passes).toEqual([0, 35_000, 40_000]);
    sweep.requestPet(PET);
    await vi.advanceTimersByTimeAsync(0);
    expect(passes).toEqual([0, 35_000, 40_000, 40_000]);
    release();
    sweep.stop();
  });

  it('caches display videos first, then poses, then the other videos, and asks for what is missing', async () => {
    backEnd.state.generatedPoses = [pose('03-sphinx'), pose('07-stretch'), pose('40-unlisted')];
    backEnd.state.generatedVideos = [video('10-idle-stretch-yawn'), video('05-idle-sphinx-blink')];
    const sweep = start();
    await vi.advanceTimersByTimeAsync(0);
    expect(cachedGroups).toEqual([['05-idle-sphinx-blink'], ['03-sphinx', '07-stretch'], ['10-idle-stretch-yawn']]);
    expect(backEnd.requests).toEqual([]);
    sweep.stop();
  });

  it('caches the clips the wellness run plays, the assistant media and the skill poses too, asking only for daily ones', async () => {
    // An adopted companion: its listing holds every medium it has, whatever experience names it.
    pets = [sweepPet(PET, { source: 'adopted', hasReferenceSelection: false, serverGenerationStatus: 'ready' })];
    backEnd.state.generatedPoses = [
      pose('13-skill-dialog-peek-front'),
      pose('03-sphinx'),
      pose('15-beg-front'),
      pose('40-unlisted'),
      pose('16-high-five-front'),
    ];
    backEnd.state.generatedVideos = [
      video('w-stretch'),
      video('05-idle-sphinx-blink'),
      video('43-skill-dialog-peek-down-left-blink'),
      video('98-unlisted'),
    ];
    const sweep = start();
    await vi.advanceTimersByTimeAsync(0);
    expect(cachedGroups).toEqual([
      ['05-idle-sphinx-blink'],
      ['13-skill-dialog-peek-front', '03-sphinx', '15-beg-front', '16-high-five-front'],
      ['w-stretch', '43-skill-dialog-peek-down-left-blink'],
    ]);
    // Every daily asset is generated: nothing is asked for, the wellness clip included.
    expect(backEnd.requests).toEqual([]);
    sweep.stop();
  });

  it('asks again only when the state changed or after 15 minutes', async () => {
    start0 = Date.now();
    const sweep = start();
    await vi.advanceTimersByTimeAsync(0);
    expect(backEnd.requests.map((r) => r.body.slots)).toEqual([['03-sphinx']]);
    await vi.advanceTimersByTimeAsync(UNSETTLED_CHECK_MS * 7);
    expect(backEnd.requests).toHaveLength(1);
    // The next check after 15 minutes, at 16, asks again.
    await vi.advanceTimersByTimeAsync(UNSETTLED_CHECK_MS);
    expect(backEnd.requests).toHaveLength(2);
    backEnd.state.jobs = [job('pose_image', '03-sphinx', 'queued')];
    sweep.requestPet(PET);
    await vi.advanceTimersByTimeAsync(0);
    // The queued job covers the pose; the video still waits for it.
    expect(backEnd.requests).toHaveLength(2);
    sweep.stop();
  });

  it('delays a failing pet by its back-off with jitter, counted in passes 5 s apart', async () => {
    start0 = Date.now();
    backEnd.failReads = [new Error('bad answer'), new Error('bad again')];
    const sweep = start({ random: () => 0.5 });
    await vi.advanceTimersByTimeAsync(0);
    // One failure: 10 s plus 10 %, so the pass at 15 s; two: 20 s plus 10 % after that.
    await vi.advanceTimersByTimeAsync(40_000);
    expect(readsAt()).toEqual([0, 15_000, 40_000]);
    expect(console.error).toHaveBeenCalledWith(`[sweep] pet ${PET} generation sync failed:`, expect.any(Error));
    sweep.stop();
  });

  it.each([
    ['a network failure', Object.assign(new Error('down'), { status: 503 }), [[PET, 0], [OTHER, 10_000], [PET, 15_000]]],
    ['any other failure', Object.assign(new Error('refused'), { status: 400 }), [[PET, 0], [OTHER, 0], [PET, 15_000]]],
  ])('after %s of the read the whole sweep backs off or goes on', async (_name, failure, expected) => {
    pets = [sweepPet(PET), sweepPet(OTHER)];
    backEnd.failReads = [failure];
    const reads: [string, number][] = [];
    const listed = backEnd.api.listPetGenerations;
    start0 = Date.now();
    backEnd.api.listPetGenerations = (petId, signal) => {
      reads.push([petId, Date.now() - start0]);
      return listed(petId, signal);
    };
    const sweep = start({ random: () => 0.5 });
    await vi.advanceTimersByTimeAsync(15_000);
    expect(reads).toEqual(expected);
    sweep.stop();
  });

  it('does nothing while offline', async () => {
    online = false;
    const sweep = start();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(backEnd.reads).toEqual([]);
    online = true;
    await vi.advanceTimersByTimeAsync(SWEEP_PAUSE_MS);
    expect(backEnd.reads).toHaveLength(1);
    sweep.stop();
  });

  it('serves foreground pets every time they are due and one background pet per pass', async () => {
    pets = [sweepPet(OTHER), sweepPet('b0000000-0000-4000-8000-000000000000'), sweepPet(PET)];
    const order: string[] = [];
    const listed = backEnd.api.listPetGenerations;
    backEnd.api.listPetGenerations = (petId, signal) => {
      order.push(petId);
      return listed(petId, signal);
    };
    const sweep = start();
    await vi.advanceTimersByTimeAsync(0);
    expect(order).toEqual([PET, OTHER]);
    await vi.advanceTimersByTimeAsync(SWEEP_PAUSE_MS);
    expect(order).toEqual([PET, OTHER, 'b0000000-0000-4000-8000-000000000000']);
    sweep.stop();
  });

  it('on a notice passes at once without asking the back end for more', async () => {
    const sweep = start();
    await vi.advanceTimersByTimeAsync(0);
    expect(backEnd.requests).toHaveLength(1);
    backEnd.state.jobs = [job('pose_image', '03-sphinx', 'failed')];
    notices?.(PET);
    await vi.advanceTimersByTimeAsync(0);
    expect(backEnd.reads).toHaveLength(2);
    expect(backEnd.requests).toHaveLength(1);
    sweep.stop();
    notices?.(PET);
    await vi.advanceTimersByTimeAsync(SETTLED_CHECK_MS);
    expect(backEnd.reads).toHaveLength(2);
  });

  it('leaves out pets that are not candidates', async () => {
    pets = [
      sweepPet(PET, { source: 'builtin' }),
      sweepPet(OTHER, { species: 'fish' }),
      sweepPet('c0000000-0000-4000-8000-000000000000', { hasReferenceSelection: false, serverGenerationStatus: 'setup' }),
    ];
    const sweep = start();
    await vi.advanceTimersByTimeAsync(SWEEP_PAUSE_MS * 3);
    expect(backEnd.reads).toEqual([]);
    sweep.stop();
  });
});
