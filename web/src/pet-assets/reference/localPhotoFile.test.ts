// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';

import { SchemeRequestError } from '../../frame/bridge';
import { createLocalFileReader, LocalFileError, readLocalFileBytes } from './localPhotoFile';
import type { PhotoStorage } from './photoStorage';
import { createPetPhotoUploader } from './uploadPetPhoto';
import { isRetryableUploadError } from './uploadRetry';

const PHOTO = '/home/ana/.local/share/corvelle/pets/p 1/source-photos/front #1.png';
const PHOTO_URL = 'asset://localhost/%2Fhome%2Fana%2F.local%2Fshare%2Fcorvelle%2Fpets%2Fp%201%2Fsource-photos%2Ffront%20%231.png';
const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 7]);

describe('reading a local photo', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('loads the bytes through the request helper at the file address, never fetch()', async () => {
    // The engine's request object answering the local-file scheme; fetch() fails there.
    const opened: [string, string, string][] = [];
    class SchemeOnlyRequest {
      responseType = '';
      status = 0;
      response: unknown = null;
      onload: (() => void) | null = null;
      onerror: (() => void) | null = null;
      private target: [string, string] = ['', ''];
      open(method: string, url: string) {
        this.target = [method, url];
      }
      send() {
        opened.push([...this.target, this.responseType]);
        this.response = PNG.slice().buffer;
        this.onload?.();
      }
    }
    vi.stubGlobal('XMLHttpRequest', SchemeOnlyRequest);
    vi.stubGlobal('fetch', () => Promise.reject(new TypeError('Failed to fetch')));

    await expect(readLocalFileBytes(PHOTO)).resolves.toEqual(PNG);
    expect(opened).toEqual([['GET', PHOTO_URL, 'arraybuffer']]);
  });

  it.each([
    ['a refused file (no status)', new SchemeRequestError('loading failed', null), 'Failed to load local file.', undefined, true],
    ['a missing file', new SchemeRequestError('loading failed with status 404', 404), 'Failed to load local file (404).', 404, false],
    ['a server fault', new SchemeRequestError('loading failed with status 500', 500), 'Failed to load local file (500).', 500, true],
    ['an unexpected failure', new Error('boom'), 'Failed to load local file.', undefined, true],
  ])('reports %s with the status it had', async (_name, failure, message, status, retried) => {
    const read = createLocalFileReader(() => Promise.reject(failure));
    const error = await read(PHOTO).catch((caught: unknown) => caught);
    expect(error).toBeInstanceOf(LocalFileError);
    expect(error).toMatchObject({ message, cause: failure });
    expect((error as LocalFileError).status).toBe(status);
    expect(isRetryableUploadError(error)).toBe(retried);
  });
});

describe('uploading a local photo', () => {
  function storage() {
    const stored: { path: string; contentType: string; bytes: number[] }[] = [];
    const photoStorage: PhotoStorage = {
      async upload(path, bytes, contentType) {
        stored.push({ path, contentType, bytes: [...bytes] });
        return { storagePath: path, downloadUrl: `https://files.test/${path}` };
      },
    };
    return { photoStorage, stored };
  }

  function uploaderReading(load: (url: string) => Promise<ArrayBuffer>, photoStorage: PhotoStorage) {
    return createPetPhotoUploader({
      storage: photoStorage,
      currentUid: () => 'uid-1',
      newPhotoId: () => 'photo-1',
      readLocalFile: createLocalFileReader(load),
      sleep: async () => {},
    });
  }

  it('stores the bytes read from disk, after the engine refused a read twice', async () => {
    const urls: string[] = [];
    let refusals = 2;
    const load = async (url: string) => {
      urls.push(url);
      if (refusals > 0) {
        refusals -= 1;
        throw new SchemeRequestError(`loading ${url} failed`, null);
      }
      return PNG.slice().buffer;
    };
    const { photoStorage, stored } = storage();
    await expect(uploaderReading(load, photoStorage)('pet-1', PHOTO)).resolves.toEqual({
      storagePath: 'pets/uid-1/pet-1/photo-1.png',
      downloadUrl: 'https://files.test/pets/uid-1/pet-1/photo-1.png',
    });
    expect(urls).toEqual([PHOTO_URL, PHOTO_URL, PHOTO_URL]);
    expect(stored).toEqual([{ path: 'pets/uid-1/pet-1/photo-1.png', contentType: 'image/png', bytes: [...PNG] }]);
  });

  it('stores nothing when the file cannot be read', async () => {
    const { photoStorage, stored } = storage();
    let reads = 0;
    const load = async () => {
      reads += 1;
      throw new SchemeRequestError('loading failed', null);
    };
    await expect(uploaderReading(load, photoStorage)('pet-1', PHOTO)).rejects.toThrow('Failed to load local file.');
    expect(reads).toBe(3);
    expect(stored).toEqual([]);
  });
});
