import { describe, expect, it } from 'vitest';

import { mergedSettingsView, type PetMutationResult } from '../../main/petMutation';
import { activePetOf } from './activePet';

const IDLE = '05-idle-sphinx-blink';
const LOCAL_IDLE = `/pets/mochi/keyed-videos/${IDLE}.mov`;
const ACCOUNT_IDLE = `/pets/srv-1/keyed-videos/${IDLE}.mov`;

function result(
  activePetId: string,
  pets: object[],
  cache: PetMutationResult['userPetCache'] = null,
): PetMutationResult {
  return {
    accountUid: cache === null ? null : 'uid-1',
    settings: { activePetId, pets, locale: 'en', petScale: 1 },
    userPetCache: cache,
  };
}

const MOCHI = { id: 'mochi', species: 'cat', generatedVideoPaths: [LOCAL_IDLE] };
const REX = { serverId: 'srv-1', name: 'Rex', species: 'dog', source: 'adopted' };

describe('the pet the window draws', () => {
  it.each([
    ['a local pet and no account', result('mochi', [MOCHI]), 'mochi', 'cat', LOCAL_IDLE],
    [
      "the account cache's active companion, its video in the override",
      result('mochi', [MOCHI], {
        userPets: [REX],
        userPetOverrides: { 'srv-1': { generatedVideoPaths: [ACCOUNT_IDLE] } },
        activePetId: 'srv-1',
      }),
      'srv-1',
      'dog',
      ACCOUNT_IDLE,
    ],
    [
      "a video the user picked, played in place of the pet's own",
      result('', [], {
        userPets: [REX],
        userPetOverrides: {
          'srv-1': { generatedVideoPaths: [ACCOUNT_IDLE], petVideoPath: '/pets/srv-1/mine.mp4' },
        },
        activePetId: 'srv-1',
      }),
      'srv-1',
      'dog',
      '/pets/srv-1/mine.mp4',
    ],
    [
      'a blank picked video, which is no choice',
      result('', [], {
        userPets: [REX],
        userPetOverrides: { 'srv-1': { generatedVideoPaths: [ACCOUNT_IDLE], petVideoPath: ' ' } },
        activePetId: 'srv-1',
      }),
      'srv-1',
      'dog',
      ACCOUNT_IDLE,
    ],
    [
      'an active account pet whose media are not published yet',
      result('', [], { userPets: [REX], userPetOverrides: {}, activePetId: 'srv-1' }),
      'srv-1',
      'dog',
      null,
    ],
    [
      'a cache without an active pet: the settings choose',
      result('mochi', [MOCHI], { userPets: [REX], userPetOverrides: {}, activePetId: null }),
      'mochi',
      'cat',
      LOCAL_IDLE,
    ],
    [
      'an active id the view holds no profile for',
      result('', [], { userPets: [], userPetOverrides: {}, activePetId: 'srv-9' }),
      'srv-9',
      'cat',
      null,
    ],
  ])('with %s', (_case, mutation, petId, species, video) => {
    const pet = activePetOf(mergedSettingsView(mutation));
    expect(pet).toMatchObject({ petId, species });
    expect(pet?.idleVideo?.path ?? null).toBe(video);
  });

  it('draws nothing without any pet', () => {
    expect(activePetOf(mergedSettingsView(result('', [])))).toBeNull();
  });

  it("keeps the active account pet's profile with its media lists, for the reconciliation", () => {
    const pet = activePetOf(
      mergedSettingsView(
        result('', [], {
          userPets: [REX],
          userPetOverrides: { 'srv-1': { generatedVideoPaths: [ACCOUNT_IDLE] } },
          activePetId: 'srv-1',
        }),
      ),
    );
    expect(pet?.profile).toMatchObject({
      id: 'srv-1',
      serverId: 'srv-1',
      source: 'adopted',
      generatedImagePaths: [],
      generatedVideoPaths: [ACCOUNT_IDLE],
    });
  });
});
