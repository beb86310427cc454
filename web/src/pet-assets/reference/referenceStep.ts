// The "references" step of the selected pet: upload its first eight source photos, have the
// back end validate them, keep the species it names and store the reference selection in the
// pet's override.
import { invoke } from '../../frame/bridge';
import { type PetMutationResult, petMutationResult } from '../schemas';
import { MAX_REFERENCE_PHOTOS, type PetReferenceSelection, type ReferencePhoto, type ValidationAnswer } from './schemas';
import { buildReferenceSelection } from './selection';
import type { UploadPetPhoto } from './uploadPetPhoto';
import { validatePetReferences } from './validatePetReferences';

export const ACCOUNT_CHANGED = 'The reference validation account changed.';

export interface ReferenceStepPet {
  // The server pet id.
  id: string;
  source: string;
  sourcePhotoPaths: readonly string[];
  // The pet's current override, saved again with the new selection.
  override: Readonly<Record<string, unknown>>;
}

export interface ReferenceStepDeps {
  currentUid: () => string | null;
  uploadPetPhoto: UploadPetPhoto;
  validate?: (petId: string, photos: readonly ReferencePhoto[], uid: string) => Promise<ValidationAnswer>;
  // The account's cached server pets, as `set_user_pets` takes them.
  cachedServerPets: () => readonly Readonly<Record<string, unknown>>[];
  setUserPets?: (uid: string, pets: readonly Record<string, unknown>[]) => Promise<PetMutationResult>;
  saveUserPetOverride?: (serverId: string, override: Record<string, unknown>) => Promise<PetMutationResult>;
  apply: (result: PetMutationResult) => void;
}

export type ReferenceStepOutcome =
  | { status: 'validated'; selection: PetReferenceSelection }
  // The account changed on the way: the flow ends without an error shown.
  | { status: 'cancelled'; reason: string }
  // The pet's `referenceError`; the flow stays on the "references" step.
  | { status: 'failed'; referenceError: string }
  | { status: 'not-eligible' };

class AccountChanged extends Error {}

async function defaultSetUserPets(uid: string, pets: readonly Record<string, unknown>[]) {
  return petMutationResult.parse(await invoke<unknown>('set_user_pets', { uid, pets }));
}

async function defaultSaveOverride(serverId: string, petOverride: Record<string, unknown>) {
  return petMutationResult.parse(await invoke<unknown>('save_user_pet_override', { serverId, petOverride }));
}

function labelled(label: string, error: unknown): Error {
  const message = error instanceof Error ? error.message : String(error);
  return new Error(`[${label}] ${message}`);
}

export async function validateSelectedPetReferences(
  pet: ReferenceStepPet,
  deps: ReferenceStepDeps,
): Promise<ReferenceStepOutcome> {
  const uid = deps.currentUid();
  if ((pet.source !== 'user' && pet.source !== 'adopted') || uid === null) {
    return { status: 'not-eligible' };
  }
  const stillCurrent = () => {
    if (deps.currentUid() !== uid) {
      throw new AccountChanged(ACCOUNT_CHANGED);
    }
  };
  const validate = deps.validate ?? ((id, photos, account) => validatePetReferences(id, photos, account));
  try {
    const paths = pet.sourcePhotoPaths.slice(0, MAX_REFERENCE_PHOTOS);
    const photos: ReferencePhoto[] = [];
    for (const [index, path] of paths.entries()) {
      try {
        photos.push(await deps.uploadPetPhoto(pet.id, path));
      } catch (error) {
        throw labelled(`upload-photo-${index + 1}/${paths.length}`, error);
      }
      stillCurrent();
    }
    let answer: ValidationAnswer;
    try {
      answer = await validate(pet.id, photos, uid);
    } catch (error) {
      throw labelled('validate-references', error);
    }
    stillCurrent();
    const pets = deps
      .cachedServerPets()
      .map((cached) => (cached.serverId === pet.id ? { ...cached, species: answer.pet.species } : { ...cached }));
    const listed = await (deps.setUserPets ?? defaultSetUserPets)(uid, pets);
    stillCurrent();
    deps.apply(listed);
    const selection = buildReferenceSelection(paths, answer);
    const saved = await (deps.saveUserPetOverride ?? defaultSaveOverride)(pet.id, {
      ...pet.override,
      referenceSelection: selection,
    });
    stillCurrent();
    deps.apply(saved);
    return { status: 'validated', selection };
  } catch (error) {
    if (error instanceof AccountChanged) {
      return { status: 'cancelled', reason: error.message };
    }
    return { status: 'failed', referenceError: error instanceof Error ? error.message : String(error) };
  }
}
