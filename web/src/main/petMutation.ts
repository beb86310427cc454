// Applying a pet mutation result (a "settings://changed" payload, or the answer of a pet or
// settings command) to the main window's copy of the settings and of the account's pet cache.
import { z } from 'zod';

import { type PetProfile, profileFromCachedPet } from './petProfile';
import { normalizeSettingsView, type SettingsView, type WellnessFrequency } from './settingsView';

const userPetCacheSchema = z.strictObject({
  userPets: z.array(z.unknown()),
  userPetOverrides: z.record(z.string(), z.unknown()),
  activePetId: z.string().nullable(),
});

// The settings object grows with the native side, so only its shape is checked here; its
// fields are settled by normalizeSettingsView.
export const petMutationResultSchema = z.strictObject({
  accountUid: z.string().nullable(),
  settings: z.record(z.string(), z.unknown()),
  userPetCache: userPetCacheSchema.nullable(),
});

export type UserPetCache = z.infer<typeof userPetCacheSchema>;
export type PetMutationResult = z.infer<typeof petMutationResultSchema>;

// Lays work of the pets flow that the native cache does not hold yet over a cache: the server
// pet list just fetched and not yet written, and local edits not yet acknowledged.
export type PetCacheOverlay = (cache: UserPetCache | null) => UserPetCache | null;

export interface PendingPetOverlays {
  fetchedServerPets: PetCacheOverlay;
  unacknowledgedEdits: PetCacheOverlay;
}

// The pets flow is not built yet: until it is, nothing is pending and the cache stays as given.
export const NO_PENDING_OVERLAYS: PendingPetOverlays = {
  fetchedServerPets: (cache) => cache,
  unacknowledgedEdits: (cache) => cache,
};

export interface ShellPetState {
  view: SettingsView;
  cache: UserPetCache | null;
  // The wellness sheet's remembered switch and frequency.
  wellness: { enabled: boolean; frequency: WellnessFrequency };
}

// The settings pets followed by every cached account pet the settings do not already hold;
// the cache's active pet, when it names one, is the active pet.
export function withAccountPets(view: SettingsView, cache: UserPetCache | null): SettingsView {
  if (cache === null) {
    return view;
  }
  const known = new Set(view.pets.map((pet) => pet.serverId ?? pet.id));
  const accountPets: PetProfile[] = [];
  for (const cached of cache.userPets) {
    const profile = profileFromCachedPet(cached, cache.userPetOverrides[serverIdOf(cached)]);
    if (profile !== null && !known.has(profile.id)) {
      known.add(profile.id);
      accountPets.push(profile);
    }
  }
  const named = cache.activePetId !== null && cache.activePetId !== '';
  return {
    ...view,
    pets: [...view.pets, ...accountPets],
    activePetId: named ? (cache.activePetId as string) : view.activePetId,
  };
}

export function mergedSettingsView(result: PetMutationResult): SettingsView {
  return withAccountPets(normalizeSettingsView(result.settings), result.userPetCache);
}

function serverIdOf(pet: unknown): string {
  if (typeof pet === 'object' && pet !== null && 'serverId' in pet) {
    const id = (pet as { serverId: unknown }).serverId;
    return typeof id === 'string' ? id.trim() : '';
  }
  return '';
}

// A result for another account (or for an account while nobody is signed in, or for nobody
// while someone is) changes nothing: the state comes back as it was.
export function applyPetMutation(
  state: ShellPetState,
  result: PetMutationResult,
  currentUid: string | null,
  overlays: PendingPetOverlays = NO_PENDING_OVERLAYS,
): ShellPetState {
  if (result.accountUid !== currentUid) {
    return state;
  }
  const view = mergedSettingsView(result);
  const cache = overlays.unacknowledgedEdits(overlays.fetchedServerPets(result.userPetCache));
  return {
    view,
    cache,
    wellness: { enabled: view.wellnessEnabled, frequency: view.wellnessFrequency },
  };
}
