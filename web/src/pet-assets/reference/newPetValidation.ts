// Reference validation of a pet just set up: its photos are uploaded together (an earlier
// attempt's uploads of the same photos are used again) and the validation is tried up to three
// times when the back end reports a passing trouble.
import { AuthError } from '../../frame/api';
import { PetGenerationApiError } from './apiError';
import type { ReferencePhoto, ValidationAnswer } from './schemas';
import type { UploadPetPhoto } from './uploadPetPhoto';
import { realSleep, type Sleep, UPLOAD_ATTEMPTS, UPLOAD_RETRY_DELAYS_MS } from './uploadRetry';
import { validatePetReferences } from './validatePetReferences';

export const TRY_CLEARER_PHOTOS = 'Try uploading clearer photos of the same pet only';

export interface NewPetValidatorDeps {
  uploadPetPhoto: UploadPetPhoto;
  validate?: (petId: string, photos: readonly ReferencePhoto[], uid: string) => Promise<ValidationAnswer>;
  sleep?: Sleep;
}

function repeatable(error: unknown): boolean {
  if (error instanceof AuthError) {
    return false;
  }
  if (error instanceof PetGenerationApiError) {
    return error.transient;
  }
  return typeof (error as { status?: unknown } | null)?.status !== 'number';
}

export function createNewPetReferenceValidator(deps: NewPetValidatorDeps) {
  const validate = deps.validate ?? ((id, photos, uid) => validatePetReferences(id, photos, uid));
  const sleep = deps.sleep ?? realSleep;
  let remembered: { key: string; photos: readonly ReferencePhoto[] } | null = null;

  return async (petId: string, paths: readonly string[], uid: string): Promise<ValidationAnswer> => {
    const key = JSON.stringify([uid, petId, paths]);
    const photos =
      remembered?.key === key
        ? remembered.photos
        : await Promise.all(paths.map((path) => deps.uploadPetPhoto(petId, path)));
    remembered = { key, photos };
    for (let attempt = 1; ; attempt += 1) {
      try {
        return await validate(petId, photos, uid);
      } catch (error) {
        if (error instanceof PetGenerationApiError) {
          if (error.code === 'not_found' || error.code === 'forbidden') {
            remembered = null;
          } else if (error.code === 'photo_rejected') {
            throw new Error(TRY_CLEARER_PHOTOS, { cause: error });
          }
        }
        if (attempt >= UPLOAD_ATTEMPTS || !repeatable(error)) {
          throw error;
        }
        await sleep(UPLOAD_RETRY_DELAYS_MS[attempt - 1]);
      }
    }
  };
}
