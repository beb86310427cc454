import { describe, expect, it } from 'vitest';

import { placeholderAssetStateId, videoAssetStateId } from '../views/pet/assetStateId';
import { bootstrapTargetOf } from './petBootstrapTarget';
import { mergedSettingsView, type UserPetCache } from './petMutation';

const IDLE = '05-idle-sphinx-blink';
const LOCAL_IDLE = `/pets/mochi/keyed-videos/${IDLE}.mov`;
const MOCHI = { id: 'mochi', species: 'cat' };
const MOCHI_WITH_VIDEO = { ...MOCHI, generatedVideoPaths: [LOCAL_IDLE] };
const ACCOUNT_CACHE: UserPetCache = {
  userPets: [{ serverId: 'srv-1', name: 'Rex', species: 'dog', source: 'adopted' }],
  userPetOverrides: {},
  activePetId: 'srv-1',
};

function viewOf(activePetId: string, pets: object[], cache: UserPetCache | null = null) {
  return mergedSettingsView({
    accountUid: cache === null ? null : 'u1',
    settings: { activePetId, pets, locale: 'en' },
    userPetCache: cache,
  });
}

describe('what the bootstrap watch asks about', () => {
  it.each([
    [
      'a local pet, nobody signed in',
      null,
      viewOf('mochi', [MOCHI]),
      null,
      { accountKey: 'anonymous', petId: 'mochi', assetStateId: placeholderAssetStateId('mochi') },
    ],
    [
      'a local pet with its idle video',
      null,
      viewOf('mochi', [MOCHI_WITH_VIDEO]),
      null,
      {
        accountKey: 'anonymous',
        petId: 'mochi',
        assetStateId: videoAssetStateId('mochi', IDLE, LOCAL_IDLE),
      },
    ],
    [
      "the signed-in account's loaded cache",
      'u1',
      viewOf('mochi', [MOCHI], ACCOUNT_CACHE),
      ACCOUNT_CACHE,
      { accountKey: 'account:u1', petId: 'srv-1', assetStateId: placeholderAssetStateId('srv-1') },
    ],
    [
      'a signed-in account whose cache is not loaded yet',
      'u1',
      viewOf('mochi', [MOCHI]),
      null,
      { accountKey: 'anonymous', petId: 'mochi', assetStateId: placeholderAssetStateId('mochi') },
    ],
  ])('with %s', (_case, uid, view, cache, target) => {
    expect(bootstrapTargetOf(uid, view, cache)).toEqual(target);
  });

  it('is null without an active pet', () => {
    expect(bootstrapTargetOf(null, viewOf('', []), null)).toBeNull();
  });
});
