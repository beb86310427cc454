// The registration's photos kept on this computer as the new pet's own photos, with the reference
// selection its validation made of them, so the pet's page shows them, checked, like photos
// added there.
import { base64Of } from '../../frame/encoding/base64';
import { buildReferenceSelection, MAX_REFERENCE_PHOTOS, type ValidationAnswer } from '../../pet-assets/reference';
import type { PetMutationResult } from '../petMutation';
import { importPetPhotoData, type Invoke, saveUserPetOverride } from './nativePets';

export interface KeepPhotosDeps {
  invoke: Invoke;
  apply(result: PetMutationResult): void;
  read(file: File): Promise<Uint8Array>;
}

function overrideOf(result: PetMutationResult, petId: string): Record<string, unknown> {
  const override = result.userPetCache?.userPetOverrides[petId];
  return typeof override === 'object' && override !== null ? { ...(override as Record<string, unknown>) } : {};
}

function photoPathsOf(override: Record<string, unknown>): string[] {
  const paths = override.sourcePhotoPaths;
  return Array.isArray(paths) ? paths.filter((path): path is string => typeof path === 'string') : [];
}

export async function keepRegistrationPhotos(
  deps: KeepPhotosDeps,
  petId: string,
  files: readonly File[],
  validated: ValidationAnswer,
): Promise<void> {
  const kept: string[] = [];
  let last: PetMutationResult | null = null;
  for (const file of files.slice(0, MAX_REFERENCE_PHOTOS)) {
    last = await importPetPhotoData(deps.invoke, petId, file.name, base64Of(await deps.read(file)));
    deps.apply(last);
    const added = photoPathsOf(overrideOf(last, petId)).at(-1);
    if (added === undefined || kept.includes(added)) {
      break;
    }
    kept.push(added);
  }
  if (last === null) {
    return;
  }
  const override = overrideOf(last, petId);
  const photos = photoPathsOf(override);
  // A pet that held photos before (a registration completed again) gets its photos checked on its
  // page: the validation saw only these.
  if (photos.length !== kept.length || kept.length !== Math.min(files.length, MAX_REFERENCE_PHOTOS)) {
    return;
  }
  deps.apply(
    await saveUserPetOverride(deps.invoke, petId, {
      ...override,
      referenceSelection: buildReferenceSelection(photos, validated),
    }),
  );
}
