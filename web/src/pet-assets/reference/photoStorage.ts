// Where pet source photos are stored: the identity provider's file storage, or the local back
// end standing in for it during development and tests.
import {
  accountTokenSource,
  apiBaseUrl,
  authorizedFetch,
  getClientMetaHeaders,
} from '../../frame/api';
import { authEmulatorUrl, firebaseAppOptions } from '../../frame/auth/settings';

export interface StoredPhoto {
  storagePath: string;
  downloadUrl: string;
}

export interface PhotoStorage {
  upload(path: string, bytes: Uint8Array<ArrayBuffer>, contentType: string): Promise<StoredPhoto>;
}

// The storage SDK is fetched on the first upload only.
export function firebasePhotoStorage(): PhotoStorage {
  return {
    async upload(path, bytes, contentType) {
      const [{ getApps, initializeApp }, storageSdk] = await Promise.all([
        import('firebase/app'),
        import('firebase/storage'),
      ]);
      const app = getApps()[0] ?? initializeApp(firebaseAppOptions());
      const target = storageSdk.ref(storageSdk.getStorage(app), path);
      const uploaded = await storageSdk.uploadBytes(target, bytes, { contentType });
      return {
        storagePath: uploaded.ref.fullPath,
        downloadUrl: await storageSdk.getDownloadURL(uploaded.ref),
      };
    },
  };
}

// A failed store carries its status, which the retry policy reads.
export class PhotoStoreError extends Error {
  readonly status: number;

  constructor(status: number) {
    super(`Storing the pet photo failed (${status}).`);
    this.name = 'PhotoStoreError';
    this.status = status;
  }
}

// The local back end keeps photos under "/storage/{path}" for the signed-in account.
export function backendPhotoStorage(currentUid: () => string | null): PhotoStorage {
  return {
    async upload(path, bytes, contentType) {
      const uid = currentUid();
      if (uid === null) {
        throw new PhotoStoreError(401);
      }
      const meta = await getClientMetaHeaders();
      const response = await authorizedFetch(accountTokenSource(uid), (token) =>
        fetch(`${apiBaseUrl()}/storage/${path}`, {
          method: 'PUT',
          cache: 'no-store',
          headers: { ...meta, 'Content-Type': contentType, Authorization: `Bearer ${token}` },
          body: bytes,
        }),
      );
      if (!response.ok) {
        throw new PhotoStoreError(response.status);
      }
      const answer = (await response.json()) as Partial<StoredPhoto>;
      return { storagePath: String(answer.storagePath ?? ''), downloadUrl: String(answer.downloadUrl ?? '') };
    },
  };
}

export function defaultPhotoStorage(currentUid: () => string | null): PhotoStorage {
  // The identity emulator runs Auth only, with no file storage, so development and test builds
  // that sign in there (or have no storage bucket) store photos on the local back end.
  const local = authEmulatorUrl() !== null || firebaseAppOptions().storageBucket === '';
  return local ? backendPhotoStorage(currentUid) : firebasePhotoStorage();
}
