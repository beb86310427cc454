// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { sniffImageType, typeFromExtension } from './photoType';
import type { PhotoStorage } from './photoStorage';
import {
  createPetPhotoUploader,
  INVALID_PHOTO_EXTENSION,
  MAX_PHOTO_BYTES,
  SIGN_IN_BEFORE_UPLOAD,
} from './uploadPetPhoto';
import { isRetryableUploadError } from './uploadRetry';

const ascii = (text: string) => [...text].map((c) => c.charCodeAt(0));
const bytes = (...parts: (number[] | string)[]) =>
  new Uint8Array(parts.flatMap((part) => (typeof part === 'string' ? ascii(part) : part)));

const JPEG = bytes([0xff, 0xd8, 0xff, 0xe0, 0, 0]);
const PNG = bytes([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0]);

describe('photo type', () => {
  it.each([
    ['JPEG', JPEG, 'image/jpeg'],
    ['PNG', PNG, 'image/png'],
    ['WebP', bytes('RIFF', [1, 2, 3, 4], 'WEBPVP8 '), 'image/webp'],
    ['HEIC brand', bytes([0, 0, 0, 24], 'ftypheic', [0, 0]), 'image/heic'],
    ['HEIF brand', bytes([0, 0, 0, 24], 'ftypmif1', [0, 0]), 'image/heif'],
    ['GIF', bytes('GIF89a'), 'image/gif'],
    ['another ftyp brand', bytes([0, 0, 0, 24], 'ftypisom'), null],
    ['RIFF that is not WebP', bytes('RIFF', [1, 2, 3, 4], 'WAVE'), null],
    ['too short', bytes([0xff, 0xd8]), null],
  ])('reads %s from the leading bytes', (_name, content, type) => {
    expect(sniffImageType(content)).toBe(type);
  });

  it.each([
    ['/p/cat.JPG', 'image/jpeg'],
    ['/p/cat.jpeg', 'image/jpeg'],
    ['C:\\p\\cat.heif', 'image/heif'],
    ['/p.d/cat', null],
    ['/p/cat.gif', null],
  ])('falls back to the extension of %s', (path, type) => {
    expect(typeFromExtension(path)).toBe(type);
  });
});

describe('upload retry policy', () => {
  it.each([
    [{ status: 408 }, true],
    [{ status: 429 }, true],
    [{ status: 500 }, true],
    [{ status: 503 }, true],
    [{ status: 404 }, false],
    [{ status: 401 }, false],
    [{ code: 'storage/retry-limit-exceeded' }, true],
    [{ code: 'storage/unknown' }, true],
    [{ code: 'storage/unauthorized' }, false],
    [{ code: 'storage/quota-exceeded' }, false],
    [{ code: 'storage/canceled' }, false],
    [{ status: 503, code: 'storage/unauthorized' }, true],
    [new TypeError('Failed to fetch'), true],
  ])('%o is retried: %s', (error, retried) => {
    expect(isRetryableUploadError(error)).toBe(retried);
  });
});

interface Upload {
  path: string;
  contentType: string;
  size: number;
  atMs: number;
}

function fakeStorage(failures: unknown[] = []) {
  const uploads: Upload[] = [];
  const storage: PhotoStorage = {
    async upload(path, content, contentType) {
      uploads.push({ path, contentType, size: content.byteLength, atMs: Date.now() });
      const failure = failures.shift();
      if (failure !== undefined) {
        throw failure;
      }
      return { storagePath: path, downloadUrl: `https://files.test/${path}` };
    },
  };
  return { storage, uploads };
}

describe('uploadPetPhoto', () => {
  let uid: string | null;
  beforeEach(() => {
    vi.useFakeTimers();
    uid = 'uid-1';
  });
  afterEach(() => vi.useRealTimers());

  function uploader(storage: PhotoStorage, files: Record<string, Uint8Array<ArrayBuffer> | Error[]>) {
    const reads: string[] = [];
    let ids = 0;
    const upload = createPetPhotoUploader({
      storage,
      currentUid: () => uid,
      newPhotoId: () => `photo-${(ids += 1)}`,
      readLocalFile: async (path) => {
        reads.push(path);
        const file = files[path];
        if (Array.isArray(file)) {
          const next = file.shift();
          if (next !== undefined) {
            throw next;
          }
          return PNG;
        }
        return file;
      },
    });
    return { upload, reads };
  }

  it('names the stored file by the type its bytes tell, not by its extension', async () => {
    const { storage, uploads } = fakeStorage();
    const { upload } = uploader(storage, { '/photos/a.jpg': PNG, '/photos/b': JPEG });
    await expect(upload('pet-1', '/photos/a.jpg')).resolves.toEqual({
      storagePath: 'pets/uid-1/pet-1/photo-1.png',
      downloadUrl: 'https://files.test/pets/uid-1/pet-1/photo-1.png',
    });
    await upload('pet-1', '/photos/b');
    expect(uploads.map(({ path, contentType }) => [path, contentType])).toEqual([
      ['pets/uid-1/pet-1/photo-1.png', 'image/png'],
      ['pets/uid-1/pet-1/photo-2.jpg', 'image/jpeg'],
    ]);
  });

  it.each([
    ['unknown bytes with a known extension', '/p/c.heic', bytes('????????'), null],
    ['unknown bytes without a known extension', '/p/c.txt', bytes('????????'), INVALID_PHOTO_EXTENSION],
    ['a GIF named as a JPEG', '/p/c.jpg', bytes('GIF89a'), 'Pet photo must be JPEG, PNG, WebP, HEIC or HEIF (got content type image/gif).'],
    ['a photo one byte over 8 MiB', '/p/big.png', new Uint8Array(MAX_PHOTO_BYTES + 1).fill(0x89, 0, 1).fill(0x50, 1, 2), 'Pet photo exceeds the 8MB size limit.'],
  ])('%s', async (_name, path, content, message) => {
    const { storage, uploads } = fakeStorage();
    const { upload } = uploader(storage, { [path]: content });
    if (message === null) {
      await upload('pet-1', path);
      expect(uploads[0].contentType).toBe('image/heic');
    } else {
      await expect(upload('pet-1', path)).rejects.toThrow(message);
      expect(uploads).toEqual([]);
    }
  });

  it('takes exactly 8 MiB and refuses without a signed-in account', async () => {
    const { storage, uploads } = fakeStorage();
    const eight = new Uint8Array(MAX_PHOTO_BYTES);
    eight.set(PNG);
    const { upload } = uploader(storage, { '/p/eight.png': eight });
    await upload('pet-1', '/p/eight.png');
    expect(uploads).toHaveLength(1);
    uid = null;
    await expect(upload('pet-1', '/p/eight.png')).rejects.toThrow(SIGN_IN_BEFORE_UPLOAD);
  });

  it('stores again after 500 ms and then 1,000 ms, and gives up after the third try', async () => {
    const outage = Object.assign(new Error('unavailable'), { status: 503 });
    const { storage, uploads } = fakeStorage([outage, outage, outage]);
    const { upload } = uploader(storage, { '/p/a.png': PNG });
    const started = Date.now();
    const result = upload('pet-1', '/p/a.png');
    const settled = expect(result).rejects.toBe(outage);
    await vi.advanceTimersByTimeAsync(499);
    expect(uploads).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(uploads).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(999);
    expect(uploads).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    await settled;
    expect(uploads.map((u) => u.atMs - started)).toEqual([0, 500, 1_500]);
  });

  it('does not store again after a final storage error, and reads a local file again on a 500', async () => {
    const refusal = Object.assign(new Error('no'), { code: 'storage/unauthorized' });
    const { storage, uploads } = fakeStorage([refusal]);
    const { upload, reads } = uploader(storage, {
      '/p/a.png': PNG,
      '/p/flaky.png': [Object.assign(new Error('Failed to load local file (500).'), { status: 500 })],
      '/p/gone.png': [Object.assign(new Error('Failed to load local file (404).'), { status: 404 })],
    });
    await expect(upload('pet-1', '/p/a.png')).rejects.toBe(refusal);
    expect(uploads).toHaveLength(1);
    const flaky = upload('pet-1', '/p/flaky.png');
    await vi.advanceTimersByTimeAsync(500);
    await expect(flaky).resolves.toMatchObject({ storagePath: 'pets/uid-1/pet-1/photo-2.png' });
    await expect(upload('pet-1', '/p/gone.png')).rejects.toThrow('Failed to load local file (404).');
    expect(reads.filter((path) => path === '/p/gone.png')).toHaveLength(1);
  });

  it('shares one upload between calls for the same pet and path while it runs', async () => {
    const { storage, uploads } = fakeStorage();
    const { upload } = uploader(storage, { '/p/a.png': PNG });
    const [first, second, otherPet] = await Promise.all([
      upload('pet-1', '/p/a.png'),
      upload('pet-1', '/p/a.png'),
      upload('pet-2', '/p/a.png'),
    ]);
    expect(second).toBe(first);
    expect(otherPet).not.toEqual(first);
    expect(uploads).toHaveLength(2);
    await upload('pet-1', '/p/a.png');
    expect(uploads).toHaveLength(3);
  });
});
