// A pet made from a move-in registration: the account's pet on the back end, its photos
// uploaded and validated as references, the native account cache told of it, its generation
// started and its move-in begun. Settles once all of that is under way; the generation and the
// move-in then go on by themselves.
import type { CreationInput } from '../../onboarding';
import type { PetRequestSender, ValidationAnswer } from '../../pet-assets/reference';
import type { Species } from '../../pet-assets/resource-config';
import { type AccountPetRecord, createAccountPet } from './accountPetRecords';

export const SIGN_IN_TO_CREATE = 'Sign in to add your pet.';
export const CREATED_PET_MISSING = 'Your pet is not available yet. Please try again.';

export type ReferenceValidator = (petId: string, photos: readonly string[], uid: string) => Promise<ValidationAnswer>;

export interface CreationDeps {
  currentUid(): string | null;
  send: PetRequestSender;
  photoNames(files: readonly File[]): string[];
  validateReferences: ReferenceValidator;
  syncAccountCache(uid: string): Promise<AccountPetRecord[]>;
  // Resolves once the back end accepted the pet's first generation stage.
  startGeneration(uid: string, petId: string, species: Species): Promise<void>;
  moveIn(uid: string, petId: string, species: Species, name: string): void;
  // Keeps the validated photos on this computer as the pet's own.
  keepPhotos(petId: string, files: readonly File[], validated: ValidationAnswer): Promise<void>;
}

// The form's age is 1 to 50 digits; anything else is left for the back end to go without.
function ageYearsOf(age: string): number | null {
  return /^\d{1,2}$/.test(age) ? Number(age) : null;
}

export async function createPetFromRegistration(deps: CreationDeps, input: CreationInput): Promise<void> {
  const uid = deps.currentUid();
  if (uid === null) {
    throw new Error(SIGN_IN_TO_CREATE);
  }
  const petId =
    input.petId ??
    (
      await createAccountPet(deps.send, uid, {
        name: input.name,
        ageYears: ageYearsOf(input.age),
        sex: input.gender,
        species: input.species,
        residentId: input.registration.residentId,
        moveInDate: input.registration.moveInDate,
      })
    ).serverId;
  // A photo the back end refuses comes back as the form's photo error.
  const validated = await deps.validateReferences(petId, deps.photoNames(input.photoFiles), uid);
  const listed = (await deps.syncAccountCache(uid)).find((pet) => pet.serverId === petId);
  if (listed === undefined) {
    throw new Error(CREATED_PET_MISSING);
  }
  // The pet is on the account with its photos uploaded: a copy that cannot be kept here does not
  // stop its move-in, and the pet's page can add photos again.
  await deps.keepPhotos(petId, input.photoFiles, validated).catch((error: unknown) => {
    console.error(`[pets] the photos of ${petId} were not kept on this computer:`, error);
  });
  const species: Species = validated.pet.species === 'dog' ? 'dog' : 'cat';
  await deps.startGeneration(uid, petId, species);
  deps.moveIn(uid, petId, species, listed.name);
}
