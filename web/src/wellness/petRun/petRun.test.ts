import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge, invoke } from '../../frame/bridge';
import { createStorageArea } from '../../frame/storage/storageArea';
import { featureKeys } from '../../frame/storage/keys';
import { PetPlayback } from './petPlayback';
import { createPresentationClient } from '../presentationClient';
import { ScreensaverStateMirror } from '../stateMirror';
import { type FakePlaybackGate, fakePlaybackGate } from '../testing/fakePlaybackGate';
import { type FakeHost, fakeSurfaceHost } from '../testing/fakeSurfaces';
import { wellnessBreak } from '../testing/overlayState';
import { FirstAppearanceTracker } from './overlayFollower';
import { PetWellnessRun } from './petRun';

const HANDOFF = {
  invitationVideoSlot: '39-idle-stand-alert-paw-wave',
  joinExitVideoSlot: '32-tr-stand-exit-right',
  returnVideoSlot: '29-tr-walk-in-sit-front',
};
const PATHS = ['/pets/p/30-tr-sit-to-stretch.mov', '/pets/p/31-idle-stretch-subtle.mov'];
const INVITATION = { eventId: 'stretch', title: 'Stretch with me', description: 'Reach up.' };
const GENERATION = 7;

let bridge: FakeBridge;
let host: FakeHost;
let gate: FakePlaybackGate;
let mirror: ScreensaverStateMirror;
let stored: Map<string, string>;
let timeline: { name: string; at: number }[];

function memoryArea() {
  const storage = {
    getItem: (key: string) => stored.get(key) ?? null,
    setItem: (key: string, value: string) => void stored.set(key, value),
    removeItem: (key: string) => void stored.delete(key),
  } as unknown as Storage;
  return createStorageArea('local', () => storage);
}

function record(name: string, answer: unknown) {
  bridge.handle(name, () => {
    timeline.push({ name, at: Date.now() });
    return answer;
  });
}

function makeRun(options: { paths?: string[] | null } = {}) {
  const playback = new PetPlayback(host, (slot) => `file:///pets/p/${slot}.mov`, gate);
  const run = new PetWellnessRun({
    client: createPresentationClient(),
    invoke,
    playback,
    followOverlay: (listener) => mirror.subscribe(listener),
    handoff: () => HANDOFF,
    activityPaths: () => (options.paths === undefined ? PATHS : options.paths),
    petId: () => 'p',
    firstAppearance: new FirstAppearanceTracker(memoryArea()),
    firstAppearanceText: () => 'Mochi has a little ritual\nFollow along.',
  });
  return { run, playback };
}

// The surface showing the clip of `slot`, most recently mounted first.
const surfaceOf = (slot: string) => [...host.mounted].reverse().find((s) => s.src.includes(slot));
const names = () => bridge.calls.map((call) => call.name).filter((name) => !name.startsWith('plugin:'));

async function invited(run: PetWellnessRun): Promise<number> {
  const runId = await run.request({ eventId: 'stretch' }, INVITATION, { x: 10, y: 20 });
  expect(typeof runId).toBe('number');
  expect(run.current().phase).toBe('invitation-visible');
  return runId as number;
}

// Joins, lets the wave finish its loop and the exit clip play to its end.
async function joinedAndReleased(run: PetWellnessRun, runId: number): Promise<void> {
  const joining = run.join(runId);
  await vi.advanceTimersByTimeAsync(0);
  surfaceOf(HANDOFF.invitationVideoSlot)?.end();
  await vi.advanceTimersByTimeAsync(0);
  expect(run.current().phase).toBe('join-exit');
  surfaceOf(HANDOFF.joinExitVideoSlot)?.end();
  await joining;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  bridge = createFakeBridge({ label: 'pet' });
  host = fakeSurfaceHost();
  gate = fakePlaybackGate();
  mirror = new ScreensaverStateMirror();
  stored = new Map();
  timeline = [];
  record('show_wellness', GENERATION);
  record('release_wellness_presentation', null);
  record('hide_wellness', 'accepted');
  record('prepare_pet_return_after_wellness', null);
  record('restore_pet_after_wellness', true);
  record('return_pet_window_to', false);
});

afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the pet window wellness run', () => {
  it('goes off, follows the break and walks back in, recording the first appearance once presented', async () => {
    const { run, playback } = makeRun();
    const runId = await invited(run);
    expect(playback.settledPose).toBe('standAlert');

    await joinedAndReleased(run, runId);
    expect(bridge.callsTo('show_wellness')).toEqual([
      {
        eventId: 'stretch',
        petId: 'p',
        title: 'Mochi has a little ritual',
        description: 'Follow along.',
        videoPaths: PATHS,
      },
    ]);
    expect(names()).toEqual(['show_wellness', 'release_wellness_presentation']);

    mirror.handleState(wellnessBreak(GENERATION));
    expect(stored.has(featureKeys.wellnessFirstAppearance)).toBe(false);
    mirror.handleState(wellnessBreak(GENERATION, { wellnessPresented: true }));
    expect(run.current().phase).toBe('fullscreen');
    expect(stored.get(featureKeys.wellnessFirstAppearance)).toBe('true');

    mirror.handleState(wellnessBreak(GENERATION, { isShowing: false, wellnessPresented: true }));
    await vi.advanceTimersByTimeAsync(0);
    expect(run.current().phase).toBe('return-visible');
    // Back below the overlay, the pet is put where it stood when it invited before it walks in.
    expect(names().slice(2)).toEqual([
      'prepare_pet_return_after_wellness',
      'return_pet_window_to',
      'restore_pet_after_wellness',
    ]);
    expect(bridge.callsTo('return_pet_window_to')).toEqual([{ x: 10, y: 20 }]);
    expect(bridge.callsTo('restore_pet_after_wellness')).toEqual([{ generation: GENERATION }]);

    surfaceOf(HANDOFF.returnVideoSlot)?.end();
    await vi.advanceTimersByTimeAsync(0);
    expect(run.current().phase).toBe('idle');
    expect(playback.settledPose).toBe('sitFront');
    expect(playback.experienceShowing).toBe(false);
  });

  it('releases the break at most 12 s after show_wellness when the exit clip never ends', async () => {
    const { run } = makeRun();
    const runId = await invited(run);
    const joining = run.join(runId);
    await vi.advanceTimersByTimeAsync(0);
    surfaceOf(HANDOFF.invitationVideoSlot)?.end();
    await vi.advanceTimersByTimeAsync(0);
    expect(run.current().phase).toBe('join-exit');
    // The exit clip plays on and never ends.
    await vi.advanceTimersByTimeAsync(30_000);
    await joining;
    const shown = timeline.find((step) => step.name === 'show_wellness')!;
    const released = timeline.find((step) => step.name === 'release_wellness_presentation');
    expect(released).toBeDefined();
    expect(released!.at - shown.at).toBeLessThanOrEqual(12_000);
    expect(bridge.callsTo('hide_wellness')).toEqual([]);
  });

  it.each([
    ['no ready activity', null, 'MissingActivityResources'],
    ['an empty activity', [], 'MissingActivityResources'],
  ])('with %s the join fails before announcing anything', async (_, paths, errorType) => {
    const { run, playback } = makeRun({ paths });
    const runId = await invited(run);
    await run.join(runId);
    expect(console.error).toHaveBeenCalledWith(
      `[Corvel][Fusion] stage=wellness-enter-failure errorType=${errorType}`,
    );
    expect(run.current().phase).toBe('idle');
    expect(names()).toEqual([]);
    expect(playback.experienceShowing).toBe(false);
  });

  it('a break that ended before its first frame sends the pet back and hides instead of releasing', async () => {
    const { run } = makeRun();
    const runId = await invited(run);
    const joining = run.join(runId);
    await vi.advanceTimersByTimeAsync(0);
    expect(run.current()).toMatchObject({ phase: 'join-seam', overlayGeneration: GENERATION });
    mirror.handleState(wellnessBreak(GENERATION, { isShowing: false }));
    expect(run.current().phase).toBe('idle');
    await vi.advanceTimersByTimeAsync(12_000);
    await joining;
    expect(names()).toEqual(['show_wellness', 'hide_wellness']);
  });

  it('a pet switch during the break hides it, then restores the pet', async () => {
    const { run, playback } = makeRun();
    const runId = await invited(run);
    await joinedAndReleased(run, runId);
    mirror.handleState(wellnessBreak(GENERATION, { wellnessPresented: true }));
    expect(run.current().phase).toBe('fullscreen');
    await run.petSwitched();
    expect(run.current().phase).toBe('idle');
    expect(playback.experienceShowing).toBe(false);
    expect(names().slice(2)).toEqual(['hide_wellness', 'restore_pet_after_wellness']);
  });

  describe('an interrupted walk-in', () => {
    // Runs the break to the walk-in on screen, with the pet window restored.
    async function walkingIn() {
      const made = makeRun();
      const runId = await invited(made.run);
      await joinedAndReleased(made.run, runId);
      mirror.handleState(wellnessBreak(GENERATION, { wellnessPresented: true }));
      mirror.handleState(wellnessBreak(GENERATION, { isShowing: false, wellnessPresented: true }));
      await vi.advanceTimersByTimeAsync(0);
      expect(made.run.current().phase).toBe('return-visible');
      return made;
    }

    // Interrupts the clip on screen after it played `seconds`, and wakes the displays after `asleepMs`.
    async function interrupt(seconds: number, asleepMs: number) {
      const surface = host.playingSurface()!;
      surface.advance(seconds);
      gate.set(false);
      await vi.advanceTimersByTimeAsync(asleepMs);
      gate.set(true);
      await vi.advanceTimersByTimeAsync(0);
    }

    it('resumes from where it stopped, the second time on a fresh surface, and completes the return', async () => {
      const { run, playback } = await walkingIn();
      const first = surfaceOf(HANDOFF.returnVideoSlot)!;
      // Asleep far longer than the walk-in's limit: the run waits, then plays on.
      await interrupt(1.5, 60_000);
      expect(run.current().phase).toBe('return-visible');
      expect(host.playingSurface()).toBe(first);
      expect(first.seeks.at(-1)).toBe(1.5);

      await interrupt(0.5, 5_000);
      const fresh = surfaceOf(HANDOFF.returnVideoSlot)!;
      expect(fresh).not.toBe(first);
      expect(fresh.seeks).toEqual([2]);
      expect(host.playingSurface()).toBe(fresh);

      fresh.end();
      await vi.advanceTimersByTimeAsync(0);
      expect(run.current().phase).toBe('idle');
      expect(playback.settledPose).toBe('sitFront');
      // One restore for the return, whatever the interruptions.
      expect(bridge.callsTo('restore_pet_after_wellness')).toHaveLength(1);
    });

    it('a third interruption ends the run instead of resuming again', async () => {
      const { run, playback } = await walkingIn();
      await interrupt(1, 0);
      await interrupt(1, 0);
      const mountsBefore = host.mounted.length;
      host.playingSurface()!.advance(1);
      gate.set(false);
      await vi.advanceTimersByTimeAsync(0);
      expect(run.current().phase).toBe('idle');
      expect(playback.experienceShowing).toBe(false);
      gate.set(true);
      await vi.advanceTimersByTimeAsync(20_000);
      expect(host.mounted).toHaveLength(mountsBefore);
      expect(playback.settledPose).not.toBe('sitFront');
      // Ended mid-walk: the pet is put back where it stood once more on the way out.
      expect(bridge.callsTo('return_pet_window_to')).toEqual([
        { x: 10, y: 20 },
        { x: 10, y: 20 },
      ]);
    });

    it('a resumed walk-in that never reaches the screen ends the run', async () => {
      const { run } = await walkingIn();
      const walking = host.playingSurface()!;
      walking.advance(1);
      gate.set(false);
      await vi.advanceTimersByTimeAsync(0);
      // The pet window is shown again but the resumed clip paints nothing.
      walking.waitPresentedFrame = (ms) => new Promise((resolve) => setTimeout(() => resolve(false), ms));
      gate.set(true);
      await vi.advanceTimersByTimeAsync(2_000);
      expect(console.warn).toHaveBeenCalledWith(
        '[wellness:return] resumed walk-in was not painted; recovering daily handoff',
      );
      expect(run.current().phase).toBe('idle');
      expect(host.playingSurface()).toBeUndefined();
    });
  });

  it('a return whose walk-in cannot be prepared in 6 attempts restores the pet and ends the run', async () => {
    bridge.handle('prepare_pet_return_after_wellness', () => {
      throw 'Overlay is not showing';
    });
    const { run } = makeRun();
    const runId = await invited(run);
    await joinedAndReleased(run, runId);
    mirror.handleState(wellnessBreak(GENERATION, { isShowing: false, wellnessPresented: true }));
    await vi.advanceTimersByTimeAsync(6 * 400);
    expect(bridge.callsTo('prepare_pet_return_after_wellness')).toHaveLength(6);
    // The run ends with the pet put back where it stood, then restored there.
    expect(names().slice(-2)).toEqual(['return_pet_window_to', 'restore_pet_after_wellness']);
    expect(bridge.callsTo('return_pet_window_to')).toEqual([{ x: 10, y: 20 }]);
    expect(console.warn).toHaveBeenCalledWith(
      '[wellness:return] walk-in handoff exhausted; resuming daily behavior',
    );
    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.callsTo('restore_pet_after_wellness')).toEqual([{ generation: GENERATION }]);
    expect(run.current().phase).toBe('idle');
    // The preparation limit finds nothing left to do.
    await vi.advanceTimersByTimeAsync(5_000);
    expect(bridge.callsTo('restore_pet_after_wellness')).toHaveLength(1);
  });

  it('an ignored invitation waits for the wave loop, or 12 s when the loop never ends', async () => {
    const { run } = makeRun();
    let runId = await invited(run);
    const ended = run.timeout(runId);
    expect(run.current().phase).toBe('timeout-seam');
    surfaceOf(HANDOFF.invitationVideoSlot)?.end();
    await ended;
    expect(run.current().phase).toBe('idle');

    runId = await invited(run);
    const watched = run.timeout(runId);
    await vi.advanceTimersByTimeAsync(11_999);
    expect(run.current().phase).toBe('timeout-seam');
    await vi.advanceTimersByTimeAsync(1);
    await watched;
    expect(run.current().phase).toBe('idle');
    expect(names()).toEqual([]);
  });

  it('does not start while another experience holds the pet playback', async () => {
    const { run, playback } = makeRun();
    const other = playback.acquire('another experience');
    expect(await run.request({ eventId: 'stretch' }, INVITATION, { x: 0, y: 0 })).toBe('busy');
    expect(run.current().phase).toBe('idle');
    other?.release();
    await invited(run);
  });
});
