// What the pet's page needs of one pet: its profile as the screens hold it, and, for a pet of
// the account, the cached server record and the local override the native cache keeps for it.
import type { UserPetCache } from '../petMutation';
import type { PetProfile } from '../petProfile';
import type { SettingsView } from '../settingsView';
import type { GenerationPet } from './generationController';

type Fields = Record<string, unknown>;

export interface PetPageModel {
  pet: PetProfile;
  // Set for a pet of the signed-in account; a pet of this computer only has none.
  serverId: string | null;
  cached: Fields | null;
  override: Fields;
  hasReferenceSelection: boolean;
  generationStatus: string | null;
}

function isRecord(value: unknown): value is Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function petPageModel(
  view: SettingsView,
  cache: UserPetCache | null,
  petId: string,
): PetPageModel | null {
  const pet = view.pets.find((candidate) => candidate.id === petId);
  if (pet === undefined) {
    return null;
  }
  const serverId = pet.serverId ?? null;
  const cached =
    serverId === null
      ? null
      : ((cache?.userPets.find(
          (entry) =>
            isRecord(entry) &&
            typeof entry.serverId === 'string' &&
            entry.serverId.trim() === serverId,
        ) as Fields | undefined) ?? null);
  const rawOverride = serverId === null ? undefined : cache?.userPetOverrides[serverId];
  const override = isRecord(rawOverride) ? rawOverride : {};
  const status = cached?.generationStatus;
  return {
    pet,
    serverId: cached === null ? null : serverId,
    cached,
    override,
    hasReferenceSelection: isRecord(override.referenceSelection),
    generationStatus: typeof status === 'string' ? status : null,
  };
}

// The pet as the generation flows and their automatic starts read it.
export function generationPetOf(model: PetPageModel): GenerationPet | null {
  if (model.serverId === null) {
    return null;
  }
  const { pet } = model;
  return {
    id: model.serverId,
    source: pet.source,
    species: pet.species ?? null,
    name: pet.name,
    sourcePhotoPaths: pet.sourcePhotoPaths,
    hasReferenceSelection: model.hasReferenceSelection,
    generatedImagePaths: pet.generatedImagePaths,
    generatedVideoPaths: pet.generatedVideoPaths,
  };
}

// A user pet of the account that never got past its registration: no photos, no reference
// selection, no media and nothing generating on the server.
export function needsRegistration(model: PetPageModel): boolean {
  const { pet } = model;
  return (
    model.serverId !== null &&
    pet.source === 'user' &&
    pet.sourcePhotoPaths.length === 0 &&
    !model.hasReferenceSelection &&
    pet.generatedImagePaths.length === 0 &&
    pet.generatedVideoPaths.length === 0 &&
    model.generationStatus !== 'generating' &&
    model.generationStatus !== 'ready'
  );
}
