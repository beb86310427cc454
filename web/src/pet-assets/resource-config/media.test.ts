import { describe, expect, it } from 'vitest';

import { asset } from '../testing/fixtures';
import {
  BUILT_IN_POSE_SLOTS,
  BUILT_IN_VIDEO_SLOTS,
  cachedSkillAssetsSchema,
  displayCriticalVideoSlots,
  type MediaPet,
  missingRequiredAssets,
  petMediaProgress,
  petMediaState,
  slotOfPath,
} from './media';

const FOLDER = '/data/pets/pet-1';

function pet(fields: Partial<MediaPet> & { poses?: readonly string[]; videos?: readonly string[] } = {}): MediaPet {
  const { poses = [], videos = [], ...rest } = fields;
  return {
    source: 'user',
    generatedImagePaths: poses.map((slot) => `${FOLDER}/generated-images/${slot}.png`),
    generatedVideoPaths: videos.map((slot) => `${FOLDER}/keyed-videos/${slot}.mov`),
    ...rest,
  };
}

const COMPLETE = { poses: BUILT_IN_POSE_SLOTS, videos: BUILT_IN_VIDEO_SLOTS };

describe('local slots and required media', () => {
  it.each([
    ['/a/b/05-idle-sphinx-blink.mov', '05-idle-sphinx-blink'],
    ['/a/b/name.with.dots.png', 'name.with.dots'],
    ['C:\\pets\\03-sphinx.webp', '03-sphinx'],
    ['plain', 'plain'],
  ])('%s has slot %s', (path, slot) => {
    expect(slotOfPath(path)).toBe(slot);
  });

  it('lists the required assets missing locally, sorted, each kind against its own slots', () => {
    const assets = [
      asset('transition_video', 'walk'),
      asset('pose_image', 'sit'),
      asset('pose_image', 'walk'),
      asset('transition_video', 'nap', { required: false }),
    ];
    expect(missingRequiredAssets(assets, ['walk'], ['sit'])).toEqual({
      missingAssetIds: ['pose:sit', 'video:walk'],
      ready: false,
    });
    expect(missingRequiredAssets(assets, ['sit', 'walk'], ['walk'])).toEqual({
      missingAssetIds: [],
      ready: true,
    });
  });

  it('counts a video named after the slot with "mov" and not a file with another name', () => {
    const required = [asset('transition_video', 'daily-wave')];
    const named = pet({ videos: ['daily-wave'] });
    const other = pet({ videos: ['daily-wave-2'] });
    const slots = (p: MediaPet) => p.generatedVideoPaths.map(slotOfPath);
    expect(missingRequiredAssets(required, [], slots(named)).ready).toBe(true);
    expect(missingRequiredAssets(required, [], slots(other)).ready).toBe(false);
  });

  it('display-critical videos are the daily transition videos required for the display', () => {
    expect(
      displayCriticalVideoSlots([
        asset('transition_video', 'a', { requiredFor: ['pet.display'] }),
        asset('pose_image', 'b', { requiredFor: ['pet.display'] }),
        asset('transition_video', 'c', { requiredFor: ['daily.complete'] }),
      ]),
    ).toEqual(['a']);
  });
});

describe('petMediaProgress and petMediaState', () => {
  it('measures all built-in media against a configuration requiring a pose the pet lacks as 33 of 34', () => {
    const measured = pet(COMPLETE);
    const config = [asset('pose_image', '99-wave'), asset('pose_image', 'spare', { required: false })];
    expect(petMediaProgress(measured, config)).toEqual({
      completed: 33,
      total: 34,
      displayCompleted: 33,
      displayTotal: 34,
      displayReady: false,
    });
    expect(petMediaState(measured, {}, config)).toEqual({
      state: 'generating',
      stage1Ready: false,
      progress: 33 / 34,
    });
  });

  it('takes every listed asset as wanted when none is required', () => {
    const config = [
      asset('pose_image', 'x', { required: false }),
      asset('transition_video', 'y', { required: false }),
      asset('pose_image', '03-sphinx', { required: false }),
    ];
    expect(petMediaProgress(pet({ poses: ['x'] }), config)).toMatchObject({ completed: 1, total: 35 });
  });

  it('adds display assets to the display set only', () => {
    const config = [
      asset('pose_image', 'req'),
      asset('transition_video', 'shown', { required: false, requiredFor: ['pet.display'] }),
    ];
    const measured = pet({ ...COMPLETE, poses: [...BUILT_IN_POSE_SLOTS, 'req'] });
    expect(petMediaProgress(measured, config)).toEqual({
      completed: 34,
      total: 34,
      displayCompleted: 34,
      displayTotal: 35,
      displayReady: false,
    });
    expect(petMediaState(measured, {}, config)).toEqual({ state: 'ready' });
  });

  it('counts the built-in media alone when no configuration was ever known', () => {
    const half = pet({ poses: BUILT_IN_POSE_SLOTS, videos: ['05-idle-sphinx-blink', '05-idle-sphinx-blink'] });
    expect(petMediaProgress(half, 'never-known')).toEqual({
      completed: 9,
      total: 33,
      displayCompleted: 9,
      displayTotal: 33,
      displayReady: false,
    });
    expect(petMediaProgress(pet(COMPLETE), 'never-known').displayReady).toBe(true);
    expect(petMediaState(pet(COMPLETE), {}, 'never-known')).toEqual({ state: 'ready' });
  });

  it('a missing configuration is 0 of 1 and never ready', () => {
    expect(petMediaProgress(pet(COMPLETE), 'missing')).toEqual({
      completed: 0,
      total: 1,
      displayCompleted: 0,
      displayTotal: 1,
      displayReady: false,
    });
    expect(petMediaState(pet({ ...COMPLETE, petVideoPath: '/v.mov' }), {}, 'missing')).toEqual({
      state: 'setup',
    });
  });

  it('a legacy video makes the pet ready whatever its generated media', () => {
    expect(petMediaState(pet({ petVideoPath: ' /videos/mochi.mov ' }), {}, [asset('pose_image', 'x')])).toEqual({
      state: 'ready',
    });
    expect(petMediaState(pet({ petVideoPath: '   ' }), {}, 'never-known')).toEqual({ state: 'setup' });
  });

  it.each<[string, Parameters<typeof petMediaState>[1], Partial<MediaPet>, string]>([
    ['nothing at all', {}, { serverGenerationStatus: 'setup' }, 'setup'],
    ['images being generated', { isGeneratingImages: true }, {}, 'generating'],
    ['photos being validated', { isValidating: true }, {}, 'generating'],
    ['an adopted pet', {}, { source: 'adopted' }, 'generating'],
    ['a reference selection', {}, { hasReferenceSelection: true }, 'generating'],
    ['server status generating', {}, { serverGenerationStatus: 'generating' }, 'generating'],
    ['server status ready', {}, { serverGenerationStatus: 'ready' }, 'generating'],
  ])('a pet without media and %s is %s', (_, flags, fields, state) => {
    expect(petMediaState(pet(fields), flags, [asset('pose_image', 'x')]).state).toBe(state);
  });
});

describe('cachedSkillAssetsSchema', () => {
  const answer = { petId: 'pet-1', generatedImagePaths: ['/p/05-sit-front.png'], generatedVideoPaths: ['/p/09-idle-sit-eat-bowl.webm'] };

  it('takes the answer the command gives', () => {
    expect(cachedSkillAssetsSchema.safeParse(answer).success).toBe(true);
    expect(cachedSkillAssetsSchema.safeParse({ ...answer, generatedImagePaths: [], generatedVideoPaths: [] }).success).toBe(true);
  });

  it.each([
    ['an empty pet id', { petId: '' }],
    ['a pet id of blanks', { petId: '  ' }],
    ['an empty image path', { generatedImagePaths: [''] }],
    ['a video path of blanks', { generatedVideoPaths: ['/p/a.webm', ' \t'] }],
    ['a member the answer does not have', { petName: 'Momo' }],
    ['a missing list', { generatedVideoPaths: undefined }],
  ])('refuses %s', (_name, change) => {
    expect(cachedSkillAssetsSchema.safeParse({ ...answer, ...change }).success).toBe(false);
  });
});
