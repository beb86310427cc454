import { describe, expect, it } from 'vitest';

import { type CachedClip, DEFAULT_ENABLED_EVENTS, wellnessMediaReadiness } from './mediaReadiness';

const playback = {
  activities: [
    {
      activityId: 'stretch' as const,
      steps: [
        { videoSlot: '30-tr-sit-to-stretch', repeat: 1 },
        { videoSlot: '31-idle-stretch-subtle', repeat: 2 },
      ],
    },
    { activityId: 'co-breathe' as const, steps: [{ videoSlot: '34-idle-meditation-breath', repeat: 1 }] },
  ],
  handoff: {
    bindingSource: 'code-owned-v1' as const,
    invitationVideoSlot: '39-idle-stand-alert-paw-wave',
    joinExitVideoSlot: '32-tr-stand-exit-right',
    returnVideoSlot: '29-tr-walk-in-sit-front',
  },
};

const ready = (slot: string): [string, CachedClip] => [slot, { status: 'ready', path: `/pets/p/${slot}.mp4` }];
const HANDOFF = ['39-idle-stand-alert-paw-wave', '32-tr-stand-exit-right', '29-tr-walk-in-sit-front'].map(ready);
const STRETCH = ['30-tr-sit-to-stretch', '31-idle-stretch-subtle'].map(ready);

describe('wellness media readiness', () => {
  it('is ready with the hand-off clips and one whole enabled activity, in step order', () => {
    const readiness = wellnessMediaReadiness(playback, new Map([...HANDOFF, ...STRETCH]), DEFAULT_ENABLED_EVENTS);
    expect(readiness.ready).toBe(true);
    expect(readiness.events.stretch?.videoPaths).toEqual([
      '/pets/p/30-tr-sit-to-stretch.mp4',
      '/pets/p/31-idle-stretch-subtle.mp4',
      '/pets/p/31-idle-stretch-subtle.mp4',
    ]);
    expect(readiness.events['co-breathe']).toEqual({
      ready: false,
      missing: [{ slot: '34-idle-meditation-breath', reason: 'unknown' }],
      videoPaths: [],
    });
  });

  it.each([
    ['a hand-off clip still downloading', [...HANDOFF.slice(1), ['39-idle-stand-alert-paw-wave', { status: 'busy', path: null }] as [string, CachedClip], ...STRETCH], DEFAULT_ENABLED_EVENTS],
    ['only a disabled activity complete', [...HANDOFF, ...STRETCH], new Set(['co-breathe'])],
    ['an activity missing one step', [...HANDOFF, STRETCH[0]], DEFAULT_ENABLED_EVENTS],
  ])('is not ready with %s', (_, clips, enabled) => {
    expect(wellnessMediaReadiness(playback, new Map(clips), enabled).ready).toBe(false);
  });

  it('names the missing hand-off slots and why', () => {
    const clips = new Map<string, CachedClip>([...STRETCH, ['32-tr-stand-exit-right', { status: 'missing', path: null }]]);
    expect(wellnessMediaReadiness(playback, clips, DEFAULT_ENABLED_EVENTS).handoffMissing).toEqual([
      { slot: '39-idle-stand-alert-paw-wave', reason: 'unknown' },
      { slot: '32-tr-stand-exit-right', reason: 'missing' },
      { slot: '29-tr-walk-in-sit-front', reason: 'unknown' },
    ]);
  });
});
