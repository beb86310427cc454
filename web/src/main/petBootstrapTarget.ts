// What the bootstrap watch asks about: the account, the pet and its drawing, named exactly as
// the native side and the pet page name them.
import { activePetOf } from '../views/pet/activePet';
import { stageMediaOf } from '../views/pet/stageMedia';
import type { BootstrapTarget } from './petBootstrapWatch';
import type { UserPetCache } from './petMutation';
import type { SettingsView } from './settingsView';

export const ANONYMOUS_ACCOUNT_KEY = 'anonymous';

// The native side's key: the account whose pet cache it holds, else anonymous. This window
// holds a cache only for the signed-in account, as the native side last reported it.
export function bootstrapAccountKey(uid: string | null, cache: UserPetCache | null): string {
  return uid !== null && cache !== null ? `account:${uid}` : ANONYMOUS_ACCOUNT_KEY;
}

// Null when there is no pet to draw. The drawing is the one the pet page starts with: its idle
// video when it has one, else the placeholder.
export function bootstrapTargetOf(
  uid: string | null,
  view: SettingsView,
  cache: UserPetCache | null,
): BootstrapTarget | null {
  const pet = activePetOf(view);
  if (pet === null) {
    return null;
  }
  return {
    accountKey: bootstrapAccountKey(uid, cache),
    petId: pet.petId,
    assetStateId: stageMediaOf(pet.petId, pet.idleVideo, null).assetStateId,
  };
}
