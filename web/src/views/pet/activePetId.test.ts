import { describe, expect, it } from 'vitest';

import {
  activePetSpecies,
  activePetIdOfChange,
  activePetIdOfSettings,
  petSettingsSchema,
  settingsChangedSchema,
} from './activePetId';

const settings = (activePetId: string) => ({ activePetId, pets: [], locale: 'en', petScale: 0.5 });
const cache = (activePetId: string | null) => ({
  userPets: [{ serverId: 'srv-1' }],
  userPetOverrides: {},
  activePetId,
});

describe('effective active pet', () => {
  it.each([
    ['no pet cache', settings('mochi'), null, 'mochi'],
    ['a cache without an active pet', settings('mochi'), cache(null), 'mochi'],
    ['a cache with an active pet', settings('mochi'), cache('srv-1'), 'srv-1'],
    ['a cache whose active pet is empty', settings('mochi'), cache(''), ''],
    ['no pet anywhere', settings(''), null, ''],
  ])('with %s', (_case, changedSettings, userPetCache, expected) => {
    const change = settingsChangedSchema.parse({
      accountUid: userPetCache === null ? null : 'uid-1',
      settings: changedSettings,
      userPetCache,
    });
    expect(activePetIdOfChange(change)).toBe(expected);
  });

  it('reads the first settings answer by its own key, passing the rest through', () => {
    expect(activePetIdOfSettings(petSettingsSchema.parse(settings('mochi')))).toBe('mochi');
  });

  it.each([
    ['a missing userPetCache', { accountUid: null, settings: settings('a') }],
    [
      'an unknown top-level key',
      { accountUid: null, settings: settings('a'), userPetCache: null, extra: 1 },
    ],
    ['a numeric active id', { accountUid: null, settings: { activePetId: 3 }, userPetCache: null }],
    [
      'an unknown key in the pet cache',
      { accountUid: 'u', settings: settings('a'), userPetCache: { ...cache('b'), extra: true } },
    ],
    [
      'a pet cache without its active id',
      {
        accountUid: 'u',
        settings: settings('a'),
        userPetCache: { userPets: [], userPetOverrides: {} },
      },
    ],
  ])('refuses a change with %s', (_case, payload) => {
    expect(settingsChangedSchema.safeParse(payload).success).toBe(false);
  });
});

describe('species of the active pet', () => {
  const withPets = (pets: unknown[]) => petSettingsSchema.parse({ ...settings('mochi'), pets });
  it.each([
    ['a dog in the account cache', 'srv-1', [], [{ serverId: 'srv-1', species: 'dog' }], 'dog'],
    ['a dog among the settings pets', 'mochi', [{ id: 'mochi', species: 'dog' }], [], 'dog'],
    ['a cat', 'mochi', [{ id: 'mochi', species: 'cat' }], [], 'cat'],
    ['a pet without species', 'mochi', [{ id: 'mochi' }], [], 'cat'],
    ['a dog that is not the active pet', 'mochi', [{ id: 'kuro', species: 'dog' }], [], 'cat'],
  ])('%s is followed as %s', (_case, petId, settingsPets, userPets, expected) => {
    expect(activePetSpecies(petId, withPets(settingsPets), userPets)).toBe(expected);
  });
});
