// The home's cards: the settings pets, then the account's pets the settings do not hold yet
// (an adopted pet is on the account before the move-in brings it into the settings), each with
// what its card shows beside the name.
import {
  displayCriticalVideoSlots,
  localSlotsOf,
  type ResourceAsset,
} from '../../pet-assets/resource-config';
import { assetRefreshVersion } from '../../pet-assets/revisionFollower';
import type { AccountPet } from '../accountPets';
import type { UserPetCache } from '../petMutation';
import { portraitUrls } from '../petPortraits';
import type { SettingsView } from '../settingsView';

export type PetBadge = 'generating' | 'setup' | 'movingIn';
export type CardSpecies = 'cat' | 'dog' | 'other';

export interface HomePet {
  id: string;
  // The account's id of the pet; a pet of this computer only has none.
  serverId: string | null;
  // Whether the card's menu can put it on the desktop: an account pet always; a pet of this
  // computer only while the account names no active pet of its own, which would win.
  switchable: boolean;
  name: string;
  species: CardSpecies | null;
  badge: PetBadge | null;
  // Pictures of the pet, best first (see portraitUrls); empty when it has none.
  portraits: string[];
}

export interface CardSources {
  cache?: UserPetCache | null;
  // Whether the pet's media are ready on the server but not yet here for the desktop.
  movingIn?: (petId: string) => boolean;
  // Each pet's latest image publication, so a republished picture gets a new address.
  imageRevisions?: ReadonlyMap<string, number>;
}

type Fields = Record<string, unknown>;

function cachedPets(cache: UserPetCache | null | undefined): Map<string, Fields> {
  const pets = new Map<string, Fields>();
  for (const pet of cache?.userPets ?? []) {
    if (typeof pet === 'object' && pet !== null && typeof (pet as Fields).serverId === 'string') {
      pets.set(((pet as Fields).serverId as string).trim(), pet as Fields);
    }
  }
  return pets;
}

function speciesOf(value: unknown): CardSpecies | null {
  return value === 'cat' || value === 'dog' || value === 'other' ? value : null;
}

// What the server says of the pet's media; a pet ready there whose desktop media are still on
// their way here is moving in, and a ready pet that has them needs no badge.
export function petBadge(generationStatus: unknown, movingIn: boolean): PetBadge | null {
  if (generationStatus === 'generating' || generationStatus === 'setup') {
    return generationStatus;
  }
  return generationStatus === 'ready' && movingIn ? 'movingIn' : null;
}

// The configured videos the desktop pet needs first, not all in the pet's cached media yet.
export function awaitingDisplayMedia(
  generatedVideoPaths: readonly string[],
  assets: readonly ResourceAsset[],
): boolean {
  const cached = localSlotsOf({ generatedImagePaths: [], generatedVideoPaths }).videos;
  return displayCriticalVideoSlots(assets).some((slot) => !cached.has(slot));
}

export function homePets(
  view: SettingsView,
  accountPets: readonly AccountPet[] | null,
  sources: CardSources = {},
): HomePet[] {
  const onAccount = new Map((accountPets ?? []).map((pet) => [pet.serverId, pet]));
  const cached = cachedPets(sources.cache);
  const revisions = sources.imageRevisions ?? new Map<string, number>();
  const accountChoosesActive =
    sources.cache !== null && sources.cache !== undefined && sources.cache.activePetId !== null;
  const statusOf = (serverId: string | null) =>
    serverId === null
      ? undefined
      : (cached.get(serverId)?.generationStatus ?? onAccount.get(serverId)?.generationStatus);
  const pets: HomePet[] = view.pets.map((pet) => {
    const serverId = pet.serverId ?? (cached.has(pet.id) || onAccount.has(pet.id) ? pet.id : null);
    const listed = onAccount.get(pet.serverId ?? pet.id);
    return {
      id: pet.id,
      serverId,
      switchable: serverId !== null || !accountChoosesActive,
      name: pet.name,
      species: pet.species ?? speciesOf(listed?.species),
      badge: petBadge(statusOf(serverId), sources.movingIn?.(pet.id) ?? false),
      portraits: portraitUrls(
        { ...pet, displayImageUrl: listed?.displayImageUrl },
        assetRefreshVersion(revisions, pet.id),
      ),
    };
  });
  const known = new Set(view.pets.map((pet) => pet.serverId ?? pet.id));
  for (const pet of accountPets ?? []) {
    if (!known.has(pet.serverId)) {
      known.add(pet.serverId);
      pets.push({
        id: pet.serverId,
        serverId: pet.serverId,
        switchable: true,
        name: pet.name ?? '',
        species: speciesOf(pet.species),
        badge: petBadge(statusOf(pet.serverId), sources.movingIn?.(pet.serverId) ?? false),
        portraits: portraitUrls(pet, assetRefreshVersion(revisions, pet.serverId)),
      });
    }
  }
  return pets;
}
