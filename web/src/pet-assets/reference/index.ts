// Reference validation of a pet's source photos: upload, validation by the back end, and the
// reference selection kept in the pet's override.
export {
  isStaleConfigError,
  PET_API_ERROR_CODES,
  type PetApiErrorCode,
  PetGenerationApiError,
  petApiErrorOf,
} from './apiError';
export { createNewPetReferenceValidator, TRY_CLEARER_PHOTOS } from './newPetValidation';
export { type PetRequest, type PetRequestSender, sendPetRequest } from './petRequest';
export {
  backendPhotoStorage,
  defaultPhotoStorage,
  firebasePhotoStorage,
  type PhotoStorage,
  type StoredPhoto,
} from './photoStorage';
export { PET_PHOTO_TYPES, sniffImageType, typeFromExtension } from './photoType';
export {
  ACCOUNT_CHANGED,
  type ReferenceStepDeps,
  type ReferenceStepOutcome,
  type ReferenceStepPet,
  validateSelectedPetReferences,
} from './referenceStep';
export {
  MAX_REFERENCE_PHOTOS,
  type PetReferenceSelection,
  type ReferencePhoto,
  type ValidationAnswer,
} from './schemas';
export { buildReferenceSelection } from './selection';
export {
  createPetPhotoUploader,
  INVALID_PHOTO_EXTENSION,
  MAX_PHOTO_BYTES,
  type PhotoUploaderOptions,
  SIGN_IN_BEFORE_UPLOAD,
  type UploadPetPhoto,
} from './uploadPetPhoto';
export { isRetryableUploadError, UPLOAD_RETRY_DELAYS_MS, withUploadRetries } from './uploadRetry';
export { validatePetReferences } from './validatePetReferences';
