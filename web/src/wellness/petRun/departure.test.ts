import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import { createPresentationClient } from '../presentationClient';
import { cancelBreak, type JoinExitPlayback, playJoinExit, prepareAndRelease } from './departure';

const departure = {
  eventId: 'stretch',
  petId: 'pet-1',
  title: 'Stretch with me',
  description: 'Reach up high.',
  videoPaths: ['/a.mp4', '/b.mp4'],
};

let bridge: FakeBridge;

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  bridge = createFakeBridge({ label: 'pet' });
  bridge.handle('show_wellness', () => 5);
  bridge.handle('release_wellness_presentation', () => null);
  bridge.handle('hide_wellness', () => 'accepted');
});

afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const never = <T>() => new Promise<T>(() => undefined);

function playback(patch: Partial<JoinExitPlayback> = {}): JoinExitPlayback {
  return {
    holdExitFirstFrame: async () => undefined,
    waveLoopEnded: async () => undefined,
    playExit: async () => undefined,
    exitStopped: async () => 'ended',
    ...patch,
  };
}

describe('prepare and release', () => {
  it('releases after the exit, with the generation show_wellness answered', async () => {
    const generations: number[] = [];
    const order: string[] = [];
    const answer = await prepareAndRelease({
      client: createPresentationClient(),
      departure,
      exit: async () => {
        order.push(`exit after ${bridge.calls.map((call) => call.name).join(',')}`);
      },
      shouldPresent: () => true,
      onGeneration: (generation) => generations.push(generation),
    });
    expect(answer).toBe(5);
    expect(generations).toEqual([5]);
    expect(order).toEqual(['exit after show_wellness']);
    expect(bridge.callsTo('show_wellness')).toEqual([departure]);
    expect(bridge.callsTo('release_wellness_presentation')).toEqual([{ generation: 5 }]);
  });

  it('hides instead of releasing when the run was abandoned during the exit', async () => {
    let present = true;
    await prepareAndRelease({
      client: createPresentationClient(),
      departure,
      exit: async () => {
        present = false;
      },
      shouldPresent: () => present,
      onGeneration: () => undefined,
    });
    expect(bridge.callsTo('release_wellness_presentation')).toHaveLength(0);
    expect(bridge.callsTo('hide_wellness')).toEqual([{ generation: 5 }]);
  });

  it.each([0, -1, 1.5, '5', null])('refuses the generation %j', async (generation) => {
    bridge.handle('show_wellness', () => generation);
    await expect(
      prepareAndRelease({
        client: createPresentationClient(),
        departure,
        exit: async () => undefined,
        shouldPresent: () => true,
        onGeneration: () => undefined,
      }),
    ).rejects.toThrow('show_wellness returned an invalid overlay generation');
    expect(bridge.callsTo('release_wellness_presentation')).toHaveLength(0);
  });

  it('sends nothing for a run that already moved on', async () => {
    await prepareAndRelease({
      client: createPresentationClient(),
      departure,
      exit: async () => undefined,
      shouldPresent: () => false,
      onGeneration: () => undefined,
    });
    expect(bridge.calls).toHaveLength(0);
  });
});

describe('the exit clip budget', () => {
  it('releases at most 12 s after show_wellness when the exit clip never ends', async () => {
    const joinedAt = Date.now();
    let visible = false;
    const released = prepareAndRelease({
      client: createPresentationClient(),
      departure,
      // The seam takes 11 s of the budget; the exit clip then never ends.
      exit: () =>
        playJoinExit(
          playback({
            waveLoopEnded: () => new Promise((resolve) => setTimeout(resolve, 11_000)),
            exitStopped: never,
          }),
          joinedAt,
          () => {
            visible = true;
          },
        ),
      shouldPresent: () => true,
      onGeneration: () => undefined,
    });
    await vi.advanceTimersByTimeAsync(11_999);
    expect(visible).toBe(true);
    expect(bridge.callsTo('release_wellness_presentation')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    await released;
    expect(bridge.callsTo('release_wellness_presentation')).toEqual([{ generation: 5 }]);
  });

  it.each<[string, Partial<JoinExitPlayback>, boolean]>([
    ['a wave that never reaches its loop end', { waveLoopEnded: never }, false],
    ['an exit frame that never decodes', { holdExitFirstFrame: () => Promise.reject(new Error('decode')) }, false],
    ['an exit that does not start', { playExit: () => Promise.reject(new Error('play')) }, true],
    ['a media error of the exit', { exitStopped: async () => 'media-error' }, true],
  ])('still ends within the budget with %s', async (_, patch, shown) => {
    let visible = false;
    let done = false;
    void playJoinExit(playback(patch), Date.now(), () => {
      visible = true;
    }).then(() => {
      done = true;
    });
    await vi.advanceTimersByTimeAsync(12_000);
    expect(done).toBe(true);
    expect(visible).toBe(shown);
  });
});

describe('cancelling a break', () => {
  it('restores the pet even when the hide failed, then reports the hide error', async () => {
    bridge.fail('hide_wellness', 'window gone');
    bridge.fail('get_screensaver_state', 'unreadable');
    bridge.handle('restore_pet_after_wellness', () => true);
    await expect(cancelBreak(createPresentationClient(), 5)).rejects.toThrow(
      'did not reconcile generation 5',
    );
    expect(bridge.callsTo('restore_pet_after_wellness')).toEqual([{ generation: 5 }]);
  });
});
