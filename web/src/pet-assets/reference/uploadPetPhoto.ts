// Uploads one local pet photo to the file storage: its type read from its bytes, its size
// checked, each of reading and storing tried up to three times.
import { type ReadLocalFile, readLocalFileBytes } from './localPhotoFile';
import {
  extensionOfType,
  isPetPhotoType,
  sniffImageType,
  typeFromExtension,
} from './photoType';
import type { PhotoStorage } from './photoStorage';
import { type ReferencePhoto, referencePhoto } from './schemas';
import { realSleep, type Sleep, withUploadRetries } from './uploadRetry';

export const MAX_PHOTO_MB = 8;
export const MAX_PHOTO_BYTES = MAX_PHOTO_MB * 1024 * 1024;

export const SIGN_IN_BEFORE_UPLOAD = 'Sign in before uploading pet photos.';
export const INVALID_PHOTO_EXTENSION =
  'Choose a photo in one of these formats: JPG, JPEG, PNG, WebP, HEIC or HEIF.';
const FORMATS = 'JPEG, PNG, WebP, HEIC or HEIF';

export interface PhotoUploaderOptions {
  storage: PhotoStorage;
  currentUid: () => string | null;
  readLocalFile?: ReadLocalFile;
  newPhotoId?: () => string;
  sleep?: Sleep;
}

export type UploadPetPhoto = (petId: string, path: string) => Promise<ReferencePhoto>;

export function createPetPhotoUploader(options: PhotoUploaderOptions): UploadPetPhoto {
  const {
    storage,
    currentUid,
    readLocalFile = readLocalFileBytes,
    newPhotoId = () => crypto.randomUUID(),
    sleep = realSleep,
  } = options;
  const running = new Map<string, Promise<ReferencePhoto>>();

  const upload = async (petId: string, path: string): Promise<ReferencePhoto> => {
    const bytes = await withUploadRetries(() => readLocalFile(path), sleep);
    const type = sniffImageType(bytes) ?? typeFromExtension(path);
    if (type === null) {
      throw new Error(INVALID_PHOTO_EXTENSION);
    }
    const uid = currentUid();
    if (uid === null) {
      throw new Error(SIGN_IN_BEFORE_UPLOAD);
    }
    if (!isPetPhotoType(type)) {
      throw new Error(`Pet photo must be ${FORMATS} (got content type ${type}).`);
    }
    if (bytes.byteLength > MAX_PHOTO_BYTES) {
      throw new Error(`Pet photo exceeds the ${MAX_PHOTO_MB}MB size limit.`);
    }
    const storagePath = `pets/${uid}/${petId}/${newPhotoId()}.${extensionOfType(type)}`;
    const stored = await withUploadRetries(() => storage.upload(storagePath, bytes, type), sleep);
    return referencePhoto.parse(stored);
  };

  return (petId, path) => {
    const key = JSON.stringify([petId, path]);
    const pending = running.get(key);
    if (pending !== undefined) {
      return pending;
    }
    const started = upload(petId, path).finally(() => running.delete(key));
    running.set(key, started);
    return started;
  };
}
