// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setIdentityProvider } from '../../frame/api/identity';
import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import { backendPhotoStorage, TRY_CLEARER_PHOTOS } from '../../pet-assets/reference';
import { asset, resourceConfig } from '../../pet-assets/testing/fixtures';
import { job, pose, video } from '../../pet-assets/testing/generationFakes';
import type { CreationInput } from '../../onboarding';
import { createPetsFlow, type PetsFlowHooks, type PetsFlowServices } from './createPetsFlow';
import type { MoveInPresentation } from './moveInPresentation';

const UID = 'u1';
const PET = '9a3c6f0e-2b1d-4e8f-a7c6-5d4e3f2a1b0c';
const BASE = 'http://127.0.0.1:8080';
const CONFIG = resourceConfig('cat', {
  daily: [
    asset('pose_image', '03-sphinx'),
    asset('transition_video', '05-idle-sphinx-blink', { requiredFor: ['pet.display'] }),
    asset('transition_video', '16-tr-sphinx-to-loaf'),
  ],
});

function record(fields: Record<string, unknown> = {}) {
  return {
    serverId: PET,
    name: 'Kumo',
    species: 'cat',
    breed: null,
    ageYears: 3,
    sex: 'boy',
    updatedAt: '2026-12-16T00:00:00.000Z',
    generationStatus: null,
    source: 'user',
    companionId: null,
    residentId: 'CV-26-7QK2ZD',
    moveInDate: '2026-12-16',
    displayImageUrl: null,
    homeDenImageUrl: null,
    referenceImageUrls: [],
    ...fields,
  };
}

const mutation = { accountUid: UID, settings: {}, userPetCache: { userPets: [], userPetOverrides: {}, activePetId: null } };

type Route = (body: unknown) => { status: number; body: unknown };

// A back end behind `fetch`: each request is noted in `order`, and a route may be replaced.
function fakeBackend(order: string[]) {
  const listed: unknown[] = [];
  const routes = new Map<string, Route>([
    ['POST /api/pets', () => {
      listed.push(record());
      return { status: 201, body: { pet: record() } };
    }],
    ['GET /api/pets', () => ({ status: 200, body: { pets: listed } })],
    [`POST /api/pets/${PET}/validate-references`, (body) => {
      const photos = (body as { photos: unknown[] }).photos;
      return {
        status: 200,
        body: {
          pet: {
            ...record(),
            species: 'cat',
            referenceImages: photos.map((_, index) => ({ status: 'accepted', isIdentityAnchor: index === 0, orderIndex: index })),
          },
        },
      };
    }],
    [`POST /api/pets/${PET}/generations/poses`, () => ({ status: 200, body: { jobs: [job('pose_image', '03-sphinx', 'queued')] } })],
    [`POST /api/pets/${PET}/generations/videos`, () => ({
      status: 200,
      body: { jobs: [job('transition_video', '05-idle-sphinx-blink', 'queued'), job('transition_video', '16-tr-sphinx-to-loaf', 'queued')] },
    })],
    [`GET /api/pets/${PET}/generations`, () => ({
      status: 200,
      body: {
        jobs: [],
        generatedPoses: [pose('03-sphinx', 2)],
        generatedVideos: [video('05-idle-sphinx-blink', 4), video('16-tr-sphinx-to-loaf', 1)],
        generatedHomeImages: [],
      },
    })],
  ]);
  const fetchMock = vi.fn(async (url: string, init: RequestInit = {}) => {
    const { pathname } = new URL(url);
    const method = init.method ?? 'GET';
    if (method === 'PUT' && pathname.startsWith('/storage/')) {
      order.push('PUT photo');
      const storagePath = pathname.slice('/storage/'.length);
      return Response.json({ storagePath, downloadUrl: `${BASE}/storage/${storagePath}?token=t` });
    }
    order.push(`${method} ${pathname}`);
    const route = routes.get(`${method} ${pathname}`);
    if (route === undefined) {
      return Response.json({ error: { message: 'Not found', code: 'not_found' } }, { status: 404 });
    }
    const answer = route(typeof init.body === 'string' ? JSON.parse(init.body) : undefined);
    return Response.json(answer.body, { status: answer.status });
  });
  return { routes, fetchMock };
}

function input(fields: Partial<CreationInput> = {}): CreationInput {
  return {
    age: '3',
    gender: 'boy',
    species: 'cat',
    name: 'Kumo',
    petId: null,
    photoFiles: [
      new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1])], 'front.png', { type: 'image/png' }),
      new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 2])], 'side.png', { type: 'image/png' }),
    ],
    registration: { residentId: 'CV-26-7QK2ZD', moveInDate: '2026-12-16' },
    ...fields,
  };
}

describe('the pets flow', () => {
  let bridge: FakeBridge;
  let order: string[];
  let backend: ReturnType<typeof fakeBackend>;
  let uid: string | null;
  let ready: boolean;
  let keptPhotos: string[];
  const applied: unknown[] = [];

  const NATIVE = [
    'get_user_pet_cache',
    'set_user_pets',
    'cache_remote_pet_asset',
    'get_pet_asset_readiness',
    'switch_active_user_pet',
    'set_pet_move_in_target',
  ];

  function flow(services: PetsFlowServices = {}, hooks: Partial<PetsFlowHooks> = {}) {
    return createPetsFlow(
      {
        currentUid: () => uid,
        apply: (result) => applied.push(result),
        resourceConfig: async (species) => (species === 'cat' ? CONFIG : null),
        ...hooks,
      },
      {
        photoStorage: backendPhotoStorage(() => uid),
        sleep: () => Promise.resolve(),
        pollIntervalMs: 1,
        ...services,
      },
    );
  }

  // The move-in released and every generated result cached: nothing of the flow runs on.
  async function finished() {
    await vi.waitFor(() => {
      expect(order).toContain('set_pet_move_in_target null');
      expect(new Set(bridge.callsTo('cache_remote_pet_asset').map((call) => call.slot)).size).toBe(3);
    });
  }

  beforeEach(() => {
    order = [];
    uid = UID;
    ready = true;
    applied.length = 0;
    bridge = createFakeBridge();
    bridge.handle('plugin:app|version', () => '3.1.1');
    for (const name of NATIVE) {
      bridge.handle(name, (args) => {
        order.push(name === 'set_pet_move_in_target' ? `${name} ${args.petId}` : name);
        if (name === 'get_pet_asset_readiness') {
          return args.requirements.map((wanted: { version: number }) => ({
            ...wanted,
            localVersion: ready ? wanted.version : null,
            revision: ready ? 1 : 0,
            status: ready ? 'ready' : 'missing',
          }));
        }
        return name === 'set_pet_move_in_target' ? true : mutation;
      });
    }
    // The pet's folder: each kept photo is appended to its override.
    keptPhotos = [];
    bridge.handle('import_pet_photo_data', (args) => {
      order.push('import_pet_photo_data');
      keptPhotos.push(`/pets/${args.serverId}/source-photos/${keptPhotos.length + 1}-${args.name}`);
      return { ...mutation, userPetCache: { userPets: [], userPetOverrides: { [PET]: { sourcePhotoPaths: [...keptPhotos] } }, activePetId: null } };
    });
    bridge.handle('save_user_pet_override', () => {
      order.push('save_user_pet_override');
      return mutation;
    });
    backend = fakeBackend(order);
    vi.stubGlobal('fetch', backend.fetchMock);
    setIdentityProvider({
      getIdToken: async () => 'token-u1',
      getIdTokenForUid: async () => 'token-u1',
      signOut: async () => {},
      signOutIfUid: async () => {},
    });
  });
  afterEach(() => {
    setIdentityProvider(null);
    bridge.uninstall();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('creates, uploads and validates, lists the pet natively, starts generation, then moves the pet in once its media are cached', async () => {
    await flow().createFromRegistration(input(), 'onboarding');

    // Settled once the first stage was accepted.
    expect(order.slice(0, 11)).toEqual([
      'POST /api/pets',
      'PUT photo',
      'PUT photo',
      `POST /api/pets/${PET}/validate-references`,
      'GET /api/pets',
      'get_user_pet_cache',
      'set_user_pets',
      'import_pet_photo_data',
      'import_pet_photo_data',
      'save_user_pet_override',
      `POST /api/pets/${PET}/generations/poses`,
    ]);
    // The kind the user chose: the back end draws the pet's media for it.
    expect(JSON.parse(backend.fetchMock.mock.calls[0][1]?.body as string)).toEqual({
      name: 'Kumo',
      sex: 'boy',
      species: 'cat',
      residentId: 'CV-26-7QK2ZD',
      moveInDate: '2026-12-16',
      ageYears: 3,
    });
    expect(bridge.callsTo('set_user_pets')[0]).toEqual({ uid: UID, pets: [record()] });

    await vi.waitFor(() => expect(order).toContain(`set_pet_move_in_target null`));
    // The display video is cached first, at the generated version, and every result reaches the cache.
    const cached = bridge.callsTo('cache_remote_pet_asset').map((call) => `${call.kind}:${call.slot}:${call.version}`);
    expect(cached.slice(0, 2)).toEqual(['transition_video:05-idle-sphinx-blink:4', 'pose_image:03-sphinx:2']);
    expect(new Set(cached)).toEqual(
      new Set(['transition_video:05-idle-sphinx-blink:4', 'pose_image:03-sphinx:2', 'transition_video:16-tr-sphinx-to-loaf:1']),
    );
    expect(bridge.callsTo('cache_remote_pet_asset').every((call) => call.accountUid === UID && call.petId === PET)).toBe(true);
    expect(bridge.callsTo('get_pet_asset_readiness')[0]).toEqual({
      petId: PET,
      requirements: [{ kind: 'transition_video', slot: '05-idle-sphinx-blink', version: 4 }],
    });
    const moveIn = order.filter((step) => step.startsWith('set_pet_move_in_target') || step === 'switch_active_user_pet');
    expect(moveIn).toEqual([`set_pet_move_in_target ${PET}`, 'switch_active_user_pet', 'set_pet_move_in_target null']);
    const [hold, release] = bridge.callsTo('set_pet_move_in_target');
    expect(release.requestId).toBe(hold.requestId);
    expect(bridge.callsTo('switch_active_user_pet')).toEqual([{ serverId: PET }]);
    expect(applied.length).toBeGreaterThanOrEqual(4);
  });

  it.each([
    ['a refused photo becomes the form photo error', 'photo', 422, { error: { message: 'Photo 1 could not be read', code: 'photo_rejected' } }, TRY_CLEARER_PHOTOS],
    ['a refused registration rejects with the back end message', 'create', 409, { error: { message: 'resident id unavailable', code: 'resident_id_unavailable' } }, 'resident id unavailable'],
    ['a refused generation request rejects with its message', 'generate', 400, { error: { message: 'Validate the pet reference photos before generating', code: 'invalid_request' } }, 'Validate the pet reference photos before generating'],
  ] as const)('%s, and moves nothing in', async (_name, step, status, body, text) => {
    const key = {
      photo: `POST /api/pets/${PET}/validate-references`,
      create: 'POST /api/pets',
      generate: `POST /api/pets/${PET}/generations/poses`,
    }[step];
    backend.routes.set(key, () => ({ status, body }));

    await expect(flow().createFromRegistration(input(), 'onboarding')).rejects.toThrow(text);
    await bridge.settle();
    expect(bridge.callsTo('set_pet_move_in_target')).toEqual([]);
    expect(bridge.callsTo('switch_active_user_pet')).toEqual([]);
    if (step !== 'generate') {
      expect(order).not.toContain(`POST /api/pets/${PET}/generations/poses`);
      expect(bridge.callsTo('set_user_pets')).toEqual([]);
    }
  });

  it('keeps the photos on this computer in their order, with the selection the validation made of them', async () => {
    backend.routes.set(`POST /api/pets/${PET}/validate-references`, () => ({
      status: 200,
      body: {
        pet: {
          ...record(),
          species: 'cat',
          referenceSummary: 'a grey cat',
          referenceImages: [
            { status: 'skipped', isIdentityAnchor: false, orderIndex: 0 },
            { status: 'accepted', isIdentityAnchor: true, orderIndex: 1 },
          ],
        },
      },
    }));
    await flow().createFromRegistration(input(), 'onboarding');

    const kept = bridge.callsTo('import_pet_photo_data');
    expect(kept.map((call) => [call.serverId, call.name])).toEqual([
      [PET, 'front.png'],
      [PET, 'side.png'],
    ]);
    expect(Array.from(atob(kept[1].dataBase64), (c) => c.charCodeAt(0))).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 2]);
    expect(bridge.callsTo('save_user_pet_override')).toEqual([
      {
        serverId: PET,
        petOverride: {
          sourcePhotoPaths: keptPhotos,
          referenceSelection: {
            sourcePhotoSignature: keptPhotos.join('\n'),
            acceptedPhotoPaths: [keptPhotos[1]],
            skippedPhotoPaths: [keptPhotos[0]],
            identityAnchorPath: keptPhotos[1],
            poseReferencePaths: [],
            summary: 'a grey cat',
            identityFeatures: null,
          },
        },
      },
    ]);
    await finished();
  });

  it.each([
    ['a photo that cannot be kept', 'import_pet_photo_data'],
    ['a selection that cannot be saved', 'save_user_pet_override'],
  ] as const)('%s does not stop the move-in', async (_name, failing) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.fail(failing, 'disk full');
    await flow().createFromRegistration(input(), 'onboarding');
    expect(order).toContain(`POST /api/pets/${PET}/generations/poses`);
    await finished();
    expect(bridge.callsTo('switch_active_user_pet')).toEqual([{ serverId: PET }]);
    expect(console.error).toHaveBeenCalledWith(`[pets] the photos of ${PET} were not kept on this computer:`, expect.anything());
  });

  it('signed out, creates nothing', async () => {
    uid = null;
    await expect(flow().createFromRegistration(input(), 'onboarding')).rejects.toThrow('Sign in to add your pet.');
    expect(backend.fetchMock).not.toHaveBeenCalled();
  });

  it('a second attempt with the same photos does not upload them again', async () => {
    const refused = { status: 422, body: { error: { message: 'no', code: 'photo_rejected' } } };
    const validate = `POST /api/pets/${PET}/validate-references`;
    const original = backend.routes.get(validate) as Route;
    backend.routes.set(validate, () => refused);
    const pets = flow();
    const photos = input();
    await expect(pets.createFromRegistration(photos, 'onboarding')).rejects.toThrow(TRY_CLEARER_PHOTOS);
    backend.routes.set(validate, original);
    await pets.createFromRegistration(photos, 'onboarding');
    expect(order.filter((step) => step === 'PUT photo')).toHaveLength(2);
    expect(order.filter((step) => step === 'POST /api/pets')).toHaveLength(2);
    await vi.waitFor(() => expect(order).toContain('set_pet_move_in_target null'));
  });

  it('asks for the moving pet at once and checks again as soon as its pet data change', async () => {
    backend.routes.set('GET /api/pets', () => ({ status: 200, body: { pets: [record({ source: 'adopted' })] } }));
    ready = false;
    const listeners = new Set<() => void>();
    const requested: string[] = [];
    const pets = flow(
      // The interval never passes here: only a change can bring the next check.
      { sleep: () => new Promise<void>(() => undefined) },
      {
        onMoveInStarted: (petId) => requested.push(petId),
        petDataChanged: (listener) => {
          listeners.add(listener);
          return () => listeners.delete(listener);
        },
      },
    );
    pets.startMoveIn(PET);
    await vi.waitFor(() => expect(bridge.callsTo('get_pet_asset_readiness')).toHaveLength(1));
    expect(requested).toEqual([PET]);
    await vi.waitFor(() => expect(listeners.size).toBe(1));

    ready = true;
    listeners.forEach((listener) => listener());
    await vi.waitFor(() => expect(order).toContain('set_pet_move_in_target null'));
    expect(bridge.callsTo('get_pet_asset_readiness')).toHaveLength(2);
    expect(order).toContain('switch_active_user_pet');
    expect(listeners.size).toBe(0);
  });

  it('moves a pet in only once its display media are ready, and gives up when the account changes', async () => {
    backend.routes.set('GET /api/pets', () => ({ status: 200, body: { pets: [record({ source: 'adopted' })] } }));
    ready = false;
    let checks = 0;
    const pets = flow({
      sleep: async () => {
        checks += 1;
        if (checks === 3) {
          ready = true;
        }
      },
    });
    pets.startMoveIn(PET);
    await vi.waitFor(() => expect(order).toContain('set_pet_move_in_target null'));
    expect(bridge.callsTo('get_pet_asset_readiness')).toHaveLength(4);
    const steps = order.filter((step) => step === 'get_pet_asset_readiness' || step === 'switch_active_user_pet');
    expect(steps.at(-1)).toBe('switch_active_user_pet');
    expect(steps.filter((step) => step === 'switch_active_user_pet')).toHaveLength(1);

    // Never ready: the account changes, the hold is released, nobody is switched to.
    order.length = 0;
    ready = false;
    let waits = 0;
    const stuck = flow({
      sleep: async () => {
        waits += 1;
        if (waits === 2) {
          uid = 'someone-else';
        }
      },
    });
    stuck.startMoveIn(PET);
    await vi.waitFor(() => expect(order).toContain('set_pet_move_in_target null'));
    expect(order).not.toContain('switch_active_user_pet');
  });

  it('fails a move-in whose file cannot be cached; Retry asks for the display video itself and moves the pet in', async () => {
    backend.routes.set('GET /api/pets', () => ({ status: 200, body: { pets: [record({ source: 'adopted' })] } }));
    ready = false;
    const shown: (MoveInPresentation | null)[] = [];
    const retried: string[] = [];
    const pets = flow(
      // Only a failure or a retry moves this move-in on.
      { sleep: () => new Promise<void>(() => undefined) },
      {
        onMoveInPresentation: (presentation) => shown.push(presentation),
        onMoveInRetry: async (pet) => {
          retried.push(pet.petId);
        },
      },
    );
    pets.startMoveIn(PET);
    await vi.waitFor(() => expect(bridge.callsTo('get_pet_asset_readiness')).toHaveLength(1));
    expect(shown.at(-1)).toMatchObject({ petId: PET, name: 'Kumo', phase: 'loading' });

    pets.moveIns.cacheFailed({
      error: new Error('Failed to download cloud asset (403 Forbidden)'),
      errorCode: 'http',
      failureStage: 'download',
      kind: 'transition_video',
      operationId: 'op-1',
      slot: '05-idle-sphinx-blink',
      version: 4,
      petId: PET,
    });
    await vi.waitFor(() => expect(shown.at(-1)?.phase).toBe('failed'));
    expect(order.filter((step) => step.startsWith('set_pet_move_in_target'))).toEqual([
      `set_pet_move_in_target ${PET}`,
      'set_pet_move_in_target null',
    ]);
    expect(bridge.callsTo('cache_remote_pet_asset')).toEqual([]);

    ready = true;
    await pets.moveIns.retry();
    expect(retried).toEqual([PET]);
    await vi.waitFor(() => expect(shown.at(-1)).toBeNull());
    // Only the display video, at its latest generated version.
    expect(bridge.callsTo('cache_remote_pet_asset').map((call) => `${call.kind}:${call.slot}:${call.version}`)).toEqual([
      'transition_video:05-idle-sphinx-blink:4',
    ]);
    expect(bridge.callsTo('switch_active_user_pet')).toEqual([{ serverId: PET }]);
    expect(order.filter((step) => step.startsWith('set_pet_move_in_target')).at(-1)).toBe('set_pet_move_in_target null');
  });
});
