import { describe, expect, it } from 'vitest';

import { DEFAULT_LOCALE } from '../frame/i18n/localeManifest';
import { currentPet, DEFAULT_SETTINGS_VIEW, normalizeSettingsView } from './settingsView';

const pet = (id: string, extra: Record<string, unknown> = {}) => ({ id, name: id, ...extra });

describe('normalizeSettingsView', () => {
  it('gives the defaults for an answer that is not a record', () => {
    for (const answer of [null, undefined, 'settings', 3, []]) {
      expect(normalizeSettingsView(answer)).toEqual(DEFAULT_SETTINGS_VIEW);
    }
  });

  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ['a text pet scale', { petScale: '1.5' }, { petScale: 1 }],
    ['an infinite pet scale', { petScale: Number.POSITIVE_INFINITY }, { petScale: 1 }],
    ['a numeric pet scale', { petScale: 1.5 }, { petScale: 1.5 }],
    [
      'fractional positions',
      { mainWindowPosition: { x: 10.6, y: -3.2 }, petPosition: { x: -1.5, y: 2.5 } },
      { mainWindowPosition: { x: 11, y: -3 }, petPosition: { x: -1, y: 3 } },
    ],
    ['a position with a text coordinate', { petPosition: { x: '1', y: 2 } }, { petPosition: null }],
    [
      'a position with NaN',
      { mainWindowPosition: { x: Number.NaN, y: 2 } },
      { mainWindowPosition: null },
    ],
    ['a missing duration', {}, { durationSeconds: 30 }],
    ['a given duration', { durationSeconds: 45 }, { durationSeconds: 45 }],
    ['launch at startup as text', { launchAtStartup: 'true' }, { launchAtStartup: false }],
    ['launch at startup true', { launchAtStartup: true }, { launchAtStartup: true }],
    ['the pet switched off', { petEnabled: false }, { petEnabled: false }],
    ['wellness as a number', { wellnessEnabled: 0 }, { wellnessEnabled: true }],
    ['wellness off', { wellnessEnabled: false }, { wellnessEnabled: false }],
    ['an unknown frequency', { wellnessFrequency: 'often' }, { wellnessFrequency: 'balanced' }],
    ['frequency more', { wellnessFrequency: 'more' }, { wellnessFrequency: 'more' }],
    [
      'eligibility as 1',
      { onboardingEligible: 1, superpowersDiscoveryEligible: 1 },
      { onboardingEligible: false, superpowersDiscoveryEligible: false },
    ],
    [
      'eligibility true',
      { onboardingEligible: true, superpowersDiscoveryEligible: true },
      { onboardingEligible: true, superpowersDiscoveryEligible: true },
    ],
    ['a regional locale with underscore', { locale: 'ja_JP' }, { locale: 'ja' }],
    ['an upper-case locale', { locale: 'KO-kr' }, { locale: 'ko' }],
    ['an unknown locale', { locale: 'xx' }, { locale: DEFAULT_LOCALE }],
    ['pets that are not a list', { pets: { id: 'a' } }, { pets: [], activePetId: '' }],
  ])('settles %s', (_, answer, expected) => {
    expect(normalizeSettingsView(answer)).toMatchObject(expected);
  });

  it('drops legacy pets by source, builtin prefix and legacy id without a server id', () => {
    const view = normalizeSettingsView({
      pets: [
        pet('a', { source: 'builtin' }),
        pet('builtin-cat'),
        pet('b', { serverId: '  builtin-dog' }),
        pet('default-pet'),
        pet('pet-1778671791249'),
        pet('pet-1778690947501'),
        pet('e74a6303-b8cd-4fca-8b92-1a20ee8e25aa'),
        pet('e7f37cbc-e5b7-45c5-b1c3-10a61980866e'),
        // A legacy id with a server id is an account pet and stays.
        pet('default-pet', { serverId: 'srv-1' }),
        // The server id decides, not the local id.
        pet('builtin-x', { serverId: 'srv-2' }),
        pet('mine'),
      ],
    });
    expect(view.pets.map((entry) => [entry.id, entry.serverId])).toEqual([
      ['default-pet', 'srv-1'],
      ['builtin-x', 'srv-2'],
      ['mine', undefined],
    ]);
  });

  it.each<[string, unknown[], unknown, string]>([
    ['keeps an active id that a pet carries', [pet('a'), pet('b')], 'b', 'b'],
    [
      'moves a dropped legacy active pet to the first remaining',
      [pet('default-pet'), pet('x'), pet('y')],
      'default-pet',
      'x',
    ],
    [
      'empties the active id when no pet is left',
      [pet('default-pet', { source: 'builtin' })],
      'default-pet',
      '',
    ],
    ['takes the first pet when the id is not text', [pet('a')], 7, 'a'],
  ])('%s', (_, pets, activePetId, expected) => {
    expect(normalizeSettingsView({ pets, activePetId }).activePetId).toBe(expected);
  });

  it('normalises each pet profile', () => {
    const [profile] = normalizeSettingsView({
      pets: [
        {
          id: ' p1 ',
          name: ' Mochi ',
          sex: 'female',
          temperament: 'grumpy',
          ageGroup: 'kitten',
          mealTimes: ['7:00', '12:30', 'noon'],
          sleepWindow: [],
          playPreference: 3,
          attentionSeeking: Number.NaN,
          species: ' dog ',
          sourcePhotoPaths: [' a ', '', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'],
        },
      ],
    }).pets;
    expect(profile).toMatchObject({
      id: 'p1',
      name: 'Mochi',
      source: 'user',
      sex: 'girl',
      temperament: 'balanced',
      ageGroup: 'kitten',
      mealTimes: ['12:30'],
      sleepWindow: ['23:30', '07:00'],
      playPreference: 1,
      attentionSeeking: 0.45,
      species: 'dog',
      sourcePhotoPaths: ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'],
    });
    expect('serverId' in profile).toBe(false);
  });
});

describe('currentPet', () => {
  it('is the active pet, else the first, else the blank profile', () => {
    const view = normalizeSettingsView({ pets: [pet('a'), pet('b')], activePetId: 'b' });
    expect(currentPet(view).id).toBe('b');
    expect(currentPet({ ...view, activePetId: 'gone' }).id).toBe('a');
    expect(currentPet(DEFAULT_SETTINGS_VIEW)).toEqual({
      id: 'default-pet',
      source: 'user',
      name: '',
      age: '',
      sex: 'unknown',
      breed: '',
      sourcePhotoPaths: [],
      generatedImagePaths: [],
      generatedVideoPaths: [],
      temperament: 'balanced',
      ageGroup: 'adult',
      mealTimes: ['08:30', '18:30'],
      sleepWindow: ['23:30', '07:00'],
      playPreference: 0.5,
      attentionSeeking: 0.45,
    });
  });
});
