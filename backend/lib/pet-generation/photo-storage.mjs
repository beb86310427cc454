import { randomUUID } from 'node:crypto';

/** The largest pet photo the storage takes, as the interface checks before it uploads. */
export const MAX_PHOTO_BYTES = 8 * 1024 * 1024;

/** The picture types a pet photo may have. */
export const PHOTO_TYPES = Object.freeze(['image/jpeg', 'image/png', 'image/webp', 'image/heic', 'image/heif']);

/** A storage path's segments: no empty one, no "." or "..", ASCII letters, digits and "._-". */
const SEGMENT = /^[A-Za-z0-9_.-]{1,160}$/;

/** @param {string} path */
export function isStoragePath(path) {
  const segments = path.split('/');
  return segments.length > 1 && segments.every((segment) => SEGMENT.test(segment) && segment !== '.' && segment !== '..');
}

/**
 * @typedef {{bytes: Buffer, contentType: string, token: string}} StoredPhoto
 */

/**
 * The cloud file storage of pet source photos, as this service stands in for it: objects by
 * path, in memory, each readable with the download token its upload handed out.
 */
export class PhotoStorage {
  /** @type {Map<string, StoredPhoto>} */
  #objects = new Map();

  /** @param {string} path @param {Buffer} bytes @param {string} contentType */
  put(path, bytes, contentType) {
    const token = randomUUID();
    this.#objects.set(path, { bytes: Buffer.from(bytes), contentType, token });
    return token;
  }

  /** @param {string} path */
  get(path) {
    return this.#objects.get(path);
  }

  clear() {
    this.#objects.clear();
  }
}
