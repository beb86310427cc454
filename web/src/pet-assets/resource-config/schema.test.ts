import { describe, expect, it } from 'vitest';

import { asset, resourceConfig } from '../testing/fixtures';
import {
  type ActiveResourceConfig,
  activeResourceConfig,
  resourceConfigProblem,
  storedResourceConfigs,
} from './schema';

type Change = (config: ActiveResourceConfig) => void;

function problemOf(change: Change): string | null {
  const config = resourceConfig();
  change(config);
  const checked = activeResourceConfig.safeParse(config);
  return checked.success ? null : resourceConfigProblem(checked.error);
}

describe('the active resource configuration', () => {
  it('accepts the fixture', () => {
    expect(problemOf(() => undefined)).toBeNull();
  });

  it.each<[string, Change, string]>([
    [
      'a repeated asset id',
      (c) => c.resources.daily.assets.push(asset('pose_image', '03-sphinx', { slot: 'other' })),
      'duplicate resource asset id',
    ],
    [
      'a repeated kind and slot',
      (c) =>
        c.resources.daily.assets.push(asset('pose_image', '03-sphinx', { assetId: 'pose:again' })),
      'duplicate resource kind and slot',
    ],
    [
      'a repeated phrase id',
      (c) =>
        c.resources.daily.playback.behaviorPhrases.push({
          phraseId: 'rest',
          videoSlots: ['05-idle-sphinx-blink'],
        }),
      'duplicate behavior phrase id',
    ],
    [
      'a phrase naming a pose slot',
      (c) => (c.resources.daily.playback.behaviorPhrases[0].videoSlots = ['03-sphinx']),
      'behavior phrase references unselected Daily video slot 03-sphinx',
    ],
    [
      'a repeated activity',
      (c) =>
        c.resources.wellness.playback.activities.push({
          activityId: 'stretch',
          steps: [{ videoSlot: 'w-stretch', repeat: 1 }],
        }),
      'duplicate Wellness activity id',
    ],
    [
      'a step naming a daily video',
      (c) =>
        (c.resources.wellness.playback.activities[0].steps[0].videoSlot = '05-idle-sphinx-blink'),
      'Wellness activity references unselected video slot 05-idle-sphinx-blink',
    ],
    [
      'a handoff naming an unselected video',
      (c) =>
        (c.resources.wellness.playback.handoff = {
          bindingSource: 'code-owned-v1',
          invitationVideoSlot: 'w-stretch',
          joinExitVideoSlot: 'w-join',
          returnVideoSlot: 'w-stretch',
        }),
      'Wellness handoff references unselected video slot w-join',
    ],
  ])('refuses %s with its text', (_, change, text) => {
    expect(problemOf(change)).toBe(text);
  });

  it('allows the same slot in both experiences and the same id across them', () => {
    expect(
      problemOf((c) => c.resources.wellness.assets.push(asset('pose_image', '03-sphinx'))),
    ).toBeNull();
  });

  it.each<[string, Change]>([
    ['an unknown key', (c) => Object.assign(c, { extra: 1 })],
    ['an unknown asset key', (c) => Object.assign(c.resources.daily.assets[0], { extra: 1 })],
    ['a blank slot', (c) => (c.resources.daily.assets[0].slot = '   ')],
    ['a slot of 161 characters', (c) => (c.resources.daily.assets[0].slot = 's'.repeat(161))],
    ['an asset id of another form', (c) => (c.resources.daily.assets[0].assetId = 'image:x')],
    ['an upper-case hash', (c) => (c.configHash = 'A'.repeat(64))],
    ['513 assets', (c) => {
      c.resources.daily.assets = Array.from({ length: 513 }, (_, n) =>
        asset('pose_image', `p${n}`, { required: false }),
      );
      c.resources.daily.playback.behaviorPhrases = [];
    }],
    ['a repeat of 201', (c) => (c.resources.wellness.playback.activities[0].steps[0].repeat = 201)],
    ['31 video slots in a phrase', (c) =>
      (c.resources.daily.playback.behaviorPhrases[0].videoSlots = Array(31).fill('05-idle-sphinx-blink'))],
    ['an unknown activity', (c) =>
      Object.assign(c.resources.wellness.playback.activities[0], { activityId: 'nap' })],
  ])('refuses %s', (_, change) => {
    expect(problemOf(change)).not.toBeNull();
  });

  it('refuses a stored entry holding the other species as a whole', () => {
    const stored = { cat: { checkedAt: '2026-12-01T08:00:00.000Z', config: resourceConfig('dog'), etag: '"e"' } };
    const checked = storedResourceConfigs.safeParse(stored);
    expect(checked.success).toBe(false);
    expect(checked.error?.issues.map((issue) => issue.message)).toContain(
      'cached resource config must be cat',
    );
    expect(
      storedResourceConfigs.safeParse({ dog: { ...stored.cat, etag: '"e"' } }).success,
    ).toBe(true);
  });
});
