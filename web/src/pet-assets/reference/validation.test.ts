// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { AuthError } from '../../frame/api';
import type { PetMutationResult } from '../schemas';
import { PetGenerationApiError, petApiErrorOf } from './apiError';
import { createNewPetReferenceValidator, TRY_CLEARER_PHOTOS } from './newPetValidation';
import { ACCOUNT_CHANGED, type ReferenceStepDeps, validateSelectedPetReferences } from './referenceStep';
import { referencePhoto, type ReferencePhoto, type ValidationAnswer } from './schemas';
import { buildReferenceSelection } from './selection';

const PATHS = Array.from({ length: 10 }, (_, i) => `/photos/${i + 1}.jpg`);

function answer(statuses: ('accepted' | 'skipped' | 'uploaded')[], species = 'dog'): ValidationAnswer {
  return {
    pet: {
      species,
      referenceImages: statuses.map((status, orderIndex) => ({ status, isIdentityAnchor: orderIndex === 0, orderIndex })),
      referenceSummary: 'Clear photos',
      identityFeatures: null,
    },
  };
}

const photoOf = (path: string): ReferencePhoto => ({
  storagePath: `pets/uid-1/pet-1/${path.split('/').pop()}`,
  downloadUrl: `https://files.test${path}`,
});

describe('reference selection', () => {
  it('puts a skipped second photo aside and anchors the first', () => {
    const paths = PATHS.slice(0, 8);
    const statuses = paths.map((_, i): 'skipped' | 'accepted' => (i === 1 ? 'skipped' : 'accepted'));
    expect(buildReferenceSelection(paths, answer(statuses))).toEqual({
      sourcePhotoSignature: paths.join('\n'),
      acceptedPhotoPaths: [paths[0], ...paths.slice(2)],
      skippedPhotoPaths: [paths[1]],
      identityAnchorPath: paths[0],
      poseReferencePaths: [],
      summary: 'Clear photos',
      identityFeatures: null,
    });
  });

  it('has no anchor when every photo is skipped, and counts "uploaded" as accepted', () => {
    const paths = PATHS.slice(0, 3);
    expect(buildReferenceSelection(paths, answer(['skipped', 'skipped', 'skipped'])).identityAnchorPath).toBeNull();
    const selection = buildReferenceSelection(paths, answer(['skipped', 'uploaded', 'accepted']));
    expect(selection.acceptedPhotoPaths).toEqual(paths.slice(1));
    expect(selection.identityAnchorPath).toBe(paths[1]);
  });
});

describe('reference photo record', () => {
  it.each([
    [{ storagePath: 'pets/u/p/a.png', downloadUrl: 'https://x.test/a.png' }, null],
    [{ storagePath: 'pets/u/../a.png', downloadUrl: 'https://x.test/a.png' }, 'storage path must not contain parent traversal'],
    [{ storagePath: 'pets/u/p/a..png', downloadUrl: 'https://x.test/a.png' }, null],
    [{ storagePath: 'pets/u/p/a.png', downloadUrl: 'http://x.test/a.png' }, 'downloadUrl must be https'],
    [{ storagePath: 'pets/u/p/a.png', downloadUrl: 'http://127.0.0.1:8080/storage/pets/u/p/a.png' }, null],
    [{ storagePath: 'pets/u/p/a.png', downloadUrl: 'http://127.0.0.1:8080/media/a.png' }, 'downloadUrl must be https'],
  ])('%o', (record, message) => {
    const result = referencePhoto.safeParse(record);
    expect(result.success ? null : result.error.issues[0].message).toBe(message);
  });
});

describe('PetGenerationApiError', () => {
  it.each([
    [422, '{"error":{"code":"photo_rejected","message":"Too blurry"}}', 'photo_rejected', 'Too blurry'],
    [400, '{"error":{"message":"Bad slot"}}', 'invalid_request', 'Bad slot'],
    [401, 'not json', 'auth', 'Request failed: 401 Unauthorized'],
    [403, '{}', 'forbidden', 'Request failed: 403 Forbidden'],
    [404, '{"error":{"code":"gone","message":"Missing"}}', 'not_found', 'Missing'],
    [503, '', null, 'Request failed: 503 Service Unavailable'],
  ])('status %i with %s', (status, body, code, message) => {
    const texts: Record<number, string> = { 401: 'Unauthorized', 403: 'Forbidden', 503: 'Service Unavailable' };
    const error = petApiErrorOf(status, texts[status] ?? '', body);
    expect([error.code, error.message]).toEqual([code, message]);
  });

  it('tells transient, client and stale-configuration failures apart', () => {
    const flags = (status: number, code: string) => {
      const error = petApiErrorOf(status, '', JSON.stringify({ error: { code, message: 'm' } }));
      return [error.transient, error.clientError, error.staleConfig];
    };
    expect(flags(503, 'transient_storage')).toEqual([true, false, false]);
    expect(flags(503, 'transient_analysis')).toEqual([true, false, false]);
    expect(flags(409, 'resource_config_stale')).toEqual([false, true, true]);
    expect(flags(400, 'invalid_request')).toEqual([false, true, false]);
  });
});

describe('the references step of the selected pet', () => {
  let uid: string | null;
  let uploads: string[];
  let applied: PetMutationResult[];
  let calls: { setUserPets: unknown[]; overrides: unknown[]; validated: ReferencePhoto[][] };

  const mutation = (tag: string): PetMutationResult => ({ accountUid: 'uid-1', settings: { tag }, userPetCache: null });

  function deps(overrides: Partial<ReferenceStepDeps> = {}): ReferenceStepDeps {
    return {
      currentUid: () => uid,
      uploadPetPhoto: async (_petId, path) => {
        uploads.push(path);
        return photoOf(path);
      },
      validate: async (_id, photos) => {
        calls.validated.push([...photos]);
        return answer(photos.map((_, i) => (i === 1 ? 'skipped' : 'accepted')));
      },
      cachedServerPets: () => [
        { serverId: 'pet-0', species: 'cat' },
        { serverId: 'pet-1', species: null, name: 'Miso' },
      ],
      setUserPets: async (account, pets) => {
        calls.setUserPets.push({ account, pets });
        return mutation('pets');
      },
      saveUserPetOverride: async (serverId, override) => {
        calls.overrides.push({ serverId, override });
        return mutation('override');
      },
      apply: (result) => applied.push(result),
      ...overrides,
    };
  }

  const pet = { id: 'pet-1', source: 'user', sourcePhotoPaths: PATHS, override: { displayName: 'Miso' } };

  beforeEach(() => {
    uid = 'uid-1';
    uploads = [];
    applied = [];
    calls = { setUserPets: [], overrides: [], validated: [] };
  });

  it('uploads and validates the first 8 photos, keeps the species and saves the selection', async () => {
    const outcome = await validateSelectedPetReferences(pet, deps());
    expect(uploads).toEqual(PATHS.slice(0, 8));
    expect(calls.validated[0].map((p) => p.downloadUrl)).toEqual(PATHS.slice(0, 8).map((p) => `https://files.test${p}`));
    expect(calls.setUserPets).toEqual([
      { account: 'uid-1', pets: [{ serverId: 'pet-0', species: 'cat' }, { serverId: 'pet-1', species: 'dog', name: 'Miso' }] },
    ]);
    expect(outcome.status).toBe('validated');
    const selection = outcome.status === 'validated' ? outcome.selection : null;
    expect(selection?.sourcePhotoSignature).toBe(PATHS.slice(0, 8).join('\n'));
    expect(selection?.skippedPhotoPaths).toEqual([PATHS[1]]);
    expect(calls.overrides).toEqual([{ serverId: 'pet-1', override: { displayName: 'Miso', referenceSelection: selection } }]);
    expect(applied.map((r) => r.settings.tag)).toEqual(['pets', 'override']);
  });

  it.each([
    ['an upload', { uploadPetPhoto: async (_: string, path: string) => { if (path === PATHS[2]) throw new Error('Failed to load local file (404).'); return photoOf(path); } }, '[upload-photo-3/8] Failed to load local file (404).'],
    ['the validation', { validate: async () => { throw new PetGenerationApiError(422, 'Photo 2 is not a pet', 'photo_rejected'); } }, '[validate-references] Photo 2 is not a pet'],
  ])('shows a failure of %s with its step label and saves nothing', async (_name, override, message) => {
    const outcome = await validateSelectedPetReferences(pet, deps(override as Partial<ReferenceStepDeps>));
    expect(outcome).toEqual({ status: 'failed', referenceError: message });
    expect(calls.overrides).toEqual([]);
    expect(calls.setUserPets).toEqual([]);
  });

  it('ends as cancelled, without an error, when the account changes during the step', async () => {
    const outcome = await validateSelectedPetReferences(pet, deps({
      validate: async () => {
        uid = 'uid-2';
        return answer(['accepted']);
      },
    }));
    expect(outcome).toEqual({ status: 'cancelled', reason: ACCOUNT_CHANGED });
    expect(calls.setUserPets).toEqual([]);
  });

  it('does not run for built-in pets or without an account', async () => {
    expect(await validateSelectedPetReferences({ ...pet, source: 'builtin' }, deps())).toEqual({ status: 'not-eligible' });
    uid = null;
    expect(await validateSelectedPetReferences(pet, deps())).toEqual({ status: 'not-eligible' });
    expect(uploads).toEqual([]);
  });
});

describe('reference validation of a new pet', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setUp(failures: unknown[]) {
    const uploads: string[] = [];
    const attempts: number[] = [];
    const validate = createNewPetReferenceValidator({
      uploadPetPhoto: async (_petId, path) => {
        uploads.push(path);
        return photoOf(path);
      },
      validate: async () => {
        attempts.push(Date.now());
        const failure = failures.shift();
        if (failure !== undefined) {
          throw failure;
        }
        return answer(['accepted']);
      },
    });
    return { validate, uploads, attempts };
  }

  const transient = () => new PetGenerationApiError(503, 'busy', 'transient_analysis');

  it('repeats a transient failure after 500 ms and 1,000 ms, with the same uploads', async () => {
    const { validate, uploads, attempts } = setUp([transient(), transient()]);
    const start = Date.now();
    const run = validate('pet-1', PATHS.slice(0, 2), 'uid-1');
    await vi.advanceTimersByTimeAsync(1_500);
    await expect(run).resolves.toMatchObject({ pet: { species: 'dog' } });
    expect(attempts.map((at) => at - start)).toEqual([0, 500, 1_500]);
    expect(uploads).toEqual(PATHS.slice(0, 2));
  });

  it.each([
    ['a sign-in error', new AuthError('revoked', 'Session ended.'), 1],
    ['a client error', new PetGenerationApiError(400, 'bad', 'invalid_request'), 1],
    ['an error without a status', new TypeError('Failed to fetch'), 3],
  ])('%s is tried %i time(s)', async (_name, error, tries) => {
    const { validate, attempts } = setUp([error, error, error]);
    const run = validate('pet-1', PATHS.slice(0, 1), 'uid-1');
    const settled = expect(run).rejects.toBe(error);
    await vi.advanceTimersByTimeAsync(1_500);
    await settled;
    expect(attempts).toHaveLength(tries);
  });

  it('asks for clearer photos on a rejection, and forgets the uploads on not_found', async () => {
    const { validate, uploads } = setUp([
      new PetGenerationApiError(422, 'blurry', 'photo_rejected'),
      new PetGenerationApiError(404, 'gone', 'not_found'),
    ]);
    await expect(validate('pet-1', PATHS.slice(0, 1), 'uid-1')).rejects.toThrow(TRY_CLEARER_PHOTOS);
    await expect(validate('pet-1', PATHS.slice(0, 1), 'uid-1')).rejects.toThrow('gone');
    expect(uploads).toHaveLength(1);
    await validate('pet-1', PATHS.slice(0, 1), 'uid-1');
    expect(uploads).toHaveLength(2);
  });
});
