// Which pet the window draws: the account cache's active pet when it names one, else the
// settings' own selection (the native side resolves the same id), with the species and the
// published media of its profile.
import type { PetProfile } from '../../main/petProfile';
import { activePetProfile, type SettingsView } from '../../main/settingsView';
import { STAGE_ONE_VIDEO_SLOTS } from '../../pet-assets/resource-config/media';
import { idleVideoOf, type PetMedia } from './petMedia';

export interface ActivePet {
  readonly petId: string;
  readonly species: 'cat' | 'dog';
  // The video the stage plays: the one the user picked for the pet, else its published idle
  // video, when it has either.
  readonly idleVideo: PetMedia | null;
  // The pet's profile, when the view holds one for the id.
  readonly profile: PetProfile | null;
}

// The slot named for a video the user picked: it fills no slot of the configuration.
export const OWN_VIDEO_SLOT = 'own-video';

function ownVideoOf(profile: PetProfile | null): PetMedia | null {
  const path = profile?.petVideoPath;
  return path === undefined || path.trim() === '' ? null : { slot: OWN_VIDEO_SLOT, path };
}

// Null when there is no active pet to draw. `displaySlots`: the videos the display requires,
// from the species' configuration when the window has one.
export function activePetOf(
  view: Pick<SettingsView, 'activePetId' | 'pets'>,
  displaySlots: readonly string[] = STAGE_ONE_VIDEO_SLOTS,
): ActivePet | null {
  const petId = view.activePetId;
  if (petId === '') {
    return null;
  }
  const profile = activePetProfile(view);
  return {
    petId,
    species: profile?.species === 'dog' ? 'dog' : 'cat',
    idleVideo:
      ownVideoOf(profile) ?? idleVideoOf(profile?.generatedVideoPaths ?? [], displaySlots),
    profile,
  };
}
