import { describe, expect, it, vi } from 'vitest';

import {
  applyPetMutation,
  type PetMutationResult,
  petMutationResultSchema,
  type ShellPetState,
  type UserPetCache,
} from './petMutation';
import { DEFAULT_SETTINGS_VIEW } from './settingsView';

const initial: ShellPetState = {
  view: { ...DEFAULT_SETTINGS_VIEW },
  cache: null,
  wellness: { enabled: true, frequency: 'balanced' },
};

function result(
  accountUid: string | null,
  cache: UserPetCache | null = null,
  settings: Record<string, unknown> = {},
): PetMutationResult {
  return {
    accountUid,
    settings: { pets: [{ id: 'local-1', name: 'Tama' }], activePetId: 'local-1', ...settings },
    userPetCache: cache,
  };
}

describe('applyPetMutation', () => {
  it.each<[string, string | null, string | null]>([
    ['another account', 'uid-b', 'uid-a'],
    ['an account while nobody is signed in', 'uid-a', null],
    ['nobody while an account is signed in', null, 'uid-a'],
  ])('changes nothing for a result of %s', (_, resultUid, currentUid) => {
    expect(applyPetMutation(initial, result(resultUid), currentUid)).toBe(initial);
  });

  it('applies a result of the signed-in account, or of nobody while signed out', () => {
    for (const uid of ['uid-a', null]) {
      const wellness = { wellnessEnabled: false, wellnessFrequency: 'more' };
      const next = applyPetMutation(initial, result(uid, null, wellness), uid);
      expect(next.view.pets.map((pet) => pet.id)).toEqual(['local-1']);
      expect(next.wellness).toEqual({ enabled: false, frequency: 'more' });
    }
  });

  it('appends the cached account pets the settings do not hold, with their overrides', () => {
    const cache: UserPetCache = {
      userPets: [
        { serverId: 'srv-1', name: 'Already here', source: 'user' },
        {
          serverId: ' srv-2 ',
          name: 'Kuro',
          source: 'adopted',
          ageYears: 3,
          sex: 'male',
          species: 'cat',
        },
        { serverId: '   ', name: 'No id' },
      ],
      userPetOverrides: {
        'srv-2': { sex: 'unknown', temperament: 'lazy', companionId: 'comp-9' },
      },
      activePetId: 'srv-2',
    };
    const settings = { pets: [{ id: 'local-1', serverId: 'srv-1', name: 'Already here' }] };
    const next = applyPetMutation(initial, result('uid-a', cache, settings), 'uid-a');
    expect(next.view.pets.map((pet) => pet.id)).toEqual(['local-1', 'srv-2']);
    expect(next.view.pets[1]).toMatchObject({
      serverId: 'srv-2',
      source: 'adopted',
      name: 'Kuro',
      age: '3',
      // An override that leaves the sex unknown keeps the server's.
      sex: 'boy',
      temperament: 'lazy',
      species: 'cat',
      companionId: 'comp-9',
    });
    expect(next.view.activePetId).toBe('srv-2');
    expect(next.cache).toEqual(cache);
  });

  it('keeps the settings active pet when the cache names none', () => {
    const cache: UserPetCache = {
      userPets: [{ serverId: 'srv-2' }],
      userPetOverrides: {},
      activePetId: null,
    };
    const next = applyPetMutation(initial, result('uid-a', cache), 'uid-a');
    expect(next.view.activePetId).toBe('local-1');
  });

  it('lays the pending overlays of the pets flow over the new cache', () => {
    const cache: UserPetCache = { userPets: [], userPetOverrides: {}, activePetId: null };
    const fetched = { ...cache, userPets: [{ serverId: 'fetched' }] };
    const fetchedServerPets = vi.fn(() => fetched);
    const unacknowledgedEdits = vi.fn((given: UserPetCache | null) => given);
    const next = applyPetMutation(initial, result('uid-a', cache), 'uid-a', {
      fetchedServerPets,
      unacknowledgedEdits,
    });
    expect(fetchedServerPets).toHaveBeenCalledWith(cache);
    expect(unacknowledgedEdits).toHaveBeenCalledWith(fetched);
    expect(next.cache).toBe(fetched);
  });
});

describe('petMutationResultSchema', () => {
  it('refuses unknown keys and a cache of the wrong shape', () => {
    expect(petMutationResultSchema.safeParse(result('u')).success).toBe(true);
    expect(petMutationResultSchema.safeParse({ ...result('u'), extra: 1 }).success).toBe(false);
    expect(
      petMutationResultSchema.safeParse({ ...result('u'), userPetCache: { userPets: [] } }).success,
    ).toBe(false);
  });
});
