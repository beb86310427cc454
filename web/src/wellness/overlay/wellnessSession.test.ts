import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import { createPresentationClient } from '../presentationClient';
import { ScreensaverStateMirror } from '../stateMirror';
import { fakeSurfaceHost, type FakeHost, type FakeSurfaceBehaviour } from '../testing/fakeSurfaces';
import { wellnessBreak } from '../testing/overlayState';
import type { Timeline } from './wellnessSession';
import { WellnessSession } from './wellnessSession';

const PATHS = ['/pets/p/30-tr-sit-to-stretch.mp4', '/pets/p/31-idle-stretch-subtle.mp4', '/pets/p/30-tr-sit-to-stretch.mp4'];
const SOURCES = PATHS.map((path) => `asset://localhost/${encodeURIComponent(path)}`);

let bridge: FakeBridge;
let mirror: ScreensaverStateMirror;
let host: FakeHost;
let timelines: Timeline[];
let invalidated: string[];

function analyticsKinds(): string[] {
  return bridge.emitted
    .filter((record) => record.event === 'wellness://analytics')
    .map((record) => (record.payload as { kind: string }).kind);
}

// The native side as it answers a break that goes well, with the state events it sends.
function answerLikeNative(generation: number) {
  bridge.handle('present_wellness', () => {
    mirror.handleState(
      wellnessBreak(generation, { wellnessPresentationReleased: true, wellnessPresentationStarted: true, screensaverPetRetired: true, videoPaths: PATHS }),
    );
    return 'accepted';
  });
  bridge.handle('acknowledge_wellness_visible_frame', () => {
    mirror.handleState(
      wellnessBreak(generation, { wellnessPresentationReleased: true, wellnessPresented: true, screensaverPetRetired: true, videoPaths: PATHS }),
    );
    return 'accepted';
  });
  bridge.handle('hide_wellness', () => {
    mirror.handleState(wellnessBreak(generation, { isShowing: false, wellnessPresented: true, videoPaths: PATHS }));
    return 'accepted';
  });
}

function session(behaviour: FakeSurfaceBehaviour = {}, generation = 3): WellnessSession {
  host = fakeSurfaceHost(behaviour);
  return new WellnessSession({
    generation,
    sources: SOURCES,
    videoPaths: PATHS,
    mirror,
    client: createPresentationClient(),
    host,
    invalidate: async (slot) => {
      invalidated.push(slot);
    },
    onTimeline: (timeline) => timelines.push(timeline),
    onActiveSlot: () => undefined,
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  bridge = createFakeBridge({ label: 'screensaver' });
  mirror = new ScreensaverStateMirror();
  timelines = [];
  invalidated = [];
});

afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the wellness entry', () => {
  it('fails and hides a break that is never released', async () => {
    mirror.handleState(wellnessBreak(3, { videoPaths: PATHS }));
    answerLikeNative(3);
    const done = session().run();
    await vi.advanceTimersByTimeAsync(16_000);
    await done;
    expect(bridge.callsTo('present_wellness')).toHaveLength(0);
    expect(bridge.callsTo('hide_wellness')).toEqual([{ generation: 3 }]);
    expect(analyticsKinds()).toEqual(['activity-failed']);
  });

  it('retries the first frame decode and then presents once', async () => {
    mirror.handleState(wellnessBreak(3, { wellnessPresentationReleased: true, videoPaths: PATHS }));
    answerLikeNative(3);
    let decodes = 0;
    const running = session({
      decode: (surface) => {
        if (surface.slot === 0 && ++decodes < 3) throw new Error('not yet');
      },
    });
    void running.run();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(decodes).toBe(3);
    expect(bridge.callsTo('present_wellness')).toHaveLength(1);
    expect(bridge.callsTo('acknowledge_wellness_visible_frame')).toHaveLength(1);
    expect(running.acknowledged).toBe(true);
    expect(analyticsKinds()).toEqual(['activity-view']);
  });

  it('starts again on a fresh surface when the first start shows no frame', async () => {
    mirror.handleState(wellnessBreak(3, { wellnessPresentationReleased: true, videoPaths: PATHS }));
    answerLikeNative(3);
    const running = session({ presents: (mount) => mount !== 1 });
    void running.run();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(host.mounted.map((surface) => surface.slot)).toEqual([0, 1, 0]);
    expect(running.acknowledged).toBe(true);
  });

  it('hides without an exit report when Escape comes before the first visible frame', async () => {
    mirror.handleState(wellnessBreak(3, { videoPaths: PATHS }));
    answerLikeNative(3);
    const running = session();
    const done = running.run();
    await vi.advanceTimersByTimeAsync(100);
    await running.userExit();
    await vi.advanceTimersByTimeAsync(16_000);
    await done;
    expect(bridge.callsTo('hide_wellness')).toHaveLength(1);
    expect(bridge.callsTo('present_wellness')).toHaveLength(0);
    expect(analyticsKinds()).toEqual([]);
  });

  it('stops without a native call when another generation takes over', async () => {
    mirror.handleState(wellnessBreak(3, { videoPaths: PATHS }));
    answerLikeNative(3);
    const done = session().run();
    await vi.advanceTimersByTimeAsync(100);
    mirror.handleState(wellnessBreak(4, { videoPaths: PATHS }));
    await vi.advanceTimersByTimeAsync(16_000);
    await done;
    expect(bridge.callsTo('hide_wellness')).toHaveLength(0);
    expect(bridge.callsTo('present_wellness')).toHaveLength(0);
  });
});

describe('the clip sequence', () => {
  async function playing(behaviour: FakeSurfaceBehaviour = {}) {
    mirror.handleState(wellnessBreak(3, { wellnessPresentationReleased: true, videoPaths: PATHS }));
    answerLikeNative(3);
    const running = session(behaviour);
    const done = running.run();
    await vi.advanceTimersByTimeAsync(50);
    return { running, done };
  }

  it('plays the clips in order on alternating surfaces, then completes and hides', async () => {
    const { done, running } = await playing();
    const played: [number, string][] = [];
    for (let clip = 0; clip < 3; clip += 1) {
      const surface = host.playingSurface();
      played.push([surface?.slot ?? -1, surface?.src ?? '']);
      surface?.end();
      await vi.advanceTimersByTimeAsync(10);
    }
    await done;
    expect(played).toEqual([
      [0, SOURCES[0]],
      [1, SOURCES[1]],
      [0, SOURCES[2]],
    ]);
    await running.userExit();
    expect(analyticsKinds()).toEqual(['activity-view', 'activity-completed']);
    expect(bridge.callsTo('hide_wellness')).toHaveLength(1);
    expect(timelines).toHaveLength(1);
    expect(timelines[0].plannedEndMs - timelines[0].countdownStartMs).toBe(12_000 - 2_000);
  });

  it('fails the sequence on a media error, discards the clip and reports one failure', async () => {
    const { done, running } = await playing();
    host.playingSurface()?.end();
    await vi.advanceTimersByTimeAsync(10);
    host.playingSurface()?.breakMedia();
    await done;
    await running.userExit();
    expect(invalidated).toEqual(['31-idle-stretch-subtle']);
    expect(analyticsKinds()).toEqual(['activity-view', 'activity-failed']);
    expect(bridge.callsTo('hide_wellness')).toHaveLength(1);
  });

  it('fails a clip that never ends after its length and the grace', async () => {
    const { done } = await playing();
    await vi.advanceTimersByTimeAsync(4_000 + 1_500);
    await done;
    expect(analyticsKinds()).toEqual(['activity-view', 'activity-failed']);
    expect(invalidated).toEqual([]);
  });

  it('reports the exit once, after the hide, with its whole seconds', async () => {
    const { running } = await playing();
    await vi.advanceTimersByTimeAsync(2_600);
    await running.userExit();
    await running.userExit();
    const exits = bridge.emitted.filter((record) => (record.payload as { kind: string }).kind === 'exit');
    expect(exits.map((record) => record.payload)).toEqual([
      { kind: 'exit', eventId: 'stretch', durationSeconds: 3 },
    ]);
  });

  it('runs without a timeline when a duration is unavailable', async () => {
    const { running } = await playing({ durations: { [SOURCES[1]]: new Error('Invalid video duration') } });
    await vi.advanceTimersByTimeAsync(100);
    expect(running.acknowledged).toBe(true);
    expect(timelines).toEqual([]);
  });
});
