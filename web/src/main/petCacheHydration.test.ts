import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge, invoke } from '../frame/bridge';
import type { PetRequest } from '../pet-assets/reference';
import {
  type HydrationSession,
  type SessionFeed,
  startPetCacheHydration,
} from './petCacheHydration';
import type { PetMutationResult } from './petMutation';
import { createAccountCache } from './pets/accountCache';
import type { AccountPetRecord } from './pets/accountPetRecords';
import type { SurfaceKind } from './startupTasks';

function record(serverId: string): AccountPetRecord {
  return {
    serverId,
    name: 'Mochi',
    species: 'cat',
    breed: null,
    ageYears: 2,
    sex: 'girl',
    updatedAt: '2024-01-01T00:00:00Z',
    generationStatus: 'ready',
    source: 'user',
    companionId: null,
    residentId: null,
    moveInDate: null,
    displayImageUrl: null,
    homeDenImageUrl: null,
    referenceImageUrls: [],
  };
}

function mutation(accountUid: string | null, userPets: unknown[] = []): PetMutationResult {
  return {
    accountUid,
    settings: {},
    userPetCache:
      accountUid === null ? null : { userPets, userPetOverrides: {}, activePetId: null },
  };
}

function sessionFeed(initial: HydrationSession) {
  let session = initial;
  const listeners = new Set<() => void>();
  const feed: SessionFeed = {
    current: () => session,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  return {
    feed,
    set(next: HydrationSession) {
      session = next;
      listeners.forEach((listener) => listener());
    },
    listenerCount: () => listeners.size,
  };
}

const signedIn = (uid: string): HydrationSession => ({ authReady: true, uid });
const SIGNED_OUT: HydrationSession = { authReady: true, uid: null };

describe('pet cache hydration', () => {
  let bridge: FakeBridge;
  let log: string[];
  let keys: (string | null)[];
  let applied: PetMutationResult[];
  let resets: number;
  let send: ReturnType<typeof vi.fn>;

  beforeEach(() => {
    bridge = createFakeBridge({ label: 'main' });
    log = [];
    keys = [];
    applied = [];
    resets = 0;
    bridge.handle('get_user_pet_cache', ({ uid }) => {
      log.push(`get_user_pet_cache ${uid}`);
      return mutation(uid as string);
    });
    bridge.handle('set_user_pets', ({ uid, pets }) => {
      const ids = (pets as AccountPetRecord[]).map((pet) => pet.serverId).join(',');
      log.push(`set_user_pets ${uid} ${ids}`);
      return mutation(uid as string, pets as unknown[]);
    });
    bridge.handle('clear_active_user_pet_cache', () => {
      log.push('clear_active_user_pet_cache');
      return mutation(null);
    });
    send = vi.fn(async (request: PetRequest<unknown>) => {
      log.push(`${request.method} ${request.path} ${request.uid}`);
      return request.answer.parse({ pets: [record(`${request.uid}-pet`)] });
    });
  });
  afterEach(() => {
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  function start(surface: SurfaceKind, session: ReturnType<typeof sessionFeed>) {
    const cache = createAccountCache({
      invoke: (command, args) => invoke<unknown>(command, args),
      send: send as never,
      apply: (result) => applied.push(result),
    });
    return startPetCacheHydration(surface, {
      session: session.feed,
      cache,
      setHydrationKey: (key) => keys.push(key),
      resetCompanionStatus: () => {
        resets += 1;
      },
    });
  }

  it.each<[SurfaceKind, string[]]>([
    ['main', ['get_user_pet_cache u1', 'GET /api/pets u1', 'set_user_pets u1 u1-pet']],
    ['pet', ['get_user_pet_cache u1']],
    ['screensaver', ['get_user_pet_cache u1']],
  ])('loads a signed-in account in the %s window', async (surface, expected) => {
    start(surface, sessionFeed(signedIn('u1')));
    await bridge.settle();

    expect(log).toEqual(expected);
    expect(keys).toEqual([null, 'account:u1']);
    expect(resets).toBe(1);
    // Every answer reaches the shell's copy of the account cache, the written list last.
    expect(applied.map((result) => result.userPetCache?.userPets.length)).toEqual(
      surface === 'main' ? [0, 1] : [0],
    );
  });

  it('waits for the sign-in state, then drops the account cache while nobody is signed in', async () => {
    const session = sessionFeed({ authReady: false, uid: null });
    start('main', session);
    await bridge.settle();
    expect(bridge.calls).toEqual([]);
    expect(keys).toEqual([]);
    expect(resets).toBe(0);

    session.set(SIGNED_OUT);
    await bridge.settle();
    expect(log).toEqual(['clear_active_user_pet_cache']);
    expect(send).not.toHaveBeenCalled();
    expect(keys).toEqual([null, 'anonymous']);
    expect(applied).toEqual([mutation(null)]);
  });

  it('loads again whenever the account changes, and only then', async () => {
    const session = sessionFeed(signedIn('u1'));
    start('main', session);
    await bridge.settle();
    session.set(signedIn('u1'));
    await bridge.settle();
    expect(log.filter((line) => line.startsWith('get_user_pet_cache'))).toEqual([
      'get_user_pet_cache u1',
    ]);

    log = [];
    session.set(signedIn('u2'));
    // The key of the previous account is gone as soon as the new one starts loading.
    expect(keys.at(-1)).toBeNull();
    await bridge.settle();
    expect(log).toEqual(['get_user_pet_cache u2', 'GET /api/pets u2', 'set_user_pets u2 u2-pet']);

    log = [];
    session.set(SIGNED_OUT);
    await bridge.settle();
    expect(log).toEqual(['clear_active_user_pet_cache']);
    expect(keys).toEqual([null, 'account:u1', null, 'account:u2', null, 'anonymous']);
    expect(resets).toBe(3);
  });

  it('clears the key and the companion status at the start and sets the key only when done', async () => {
    const held = bridge.hold('set_user_pets');
    start('main', sessionFeed(signedIn('u1')));
    expect(keys).toEqual([null]);
    expect(resets).toBe(1);

    await bridge.settle();
    expect(held.waiting).toBe(1);
    expect(keys).toEqual([null]);

    held.answer(mutation('u1'));
    await bridge.settle();
    expect(keys).toEqual([null, 'account:u1']);
  });

  it.each<[string, () => void, SurfaceKind, HydrationSession]>([
    [
      'the account cache cannot be loaded',
      () => bridge.fail('get_user_pet_cache', 'disk full'),
      'pet',
      signedIn('u1'),
    ],
    [
      'the pet list cannot be read',
      () => send.mockRejectedValue(new Error('offline')),
      'main',
      signedIn('u1'),
    ],
    [
      'the pet list cannot be written',
      () => bridge.fail('set_user_pets', 'poisoned lock'),
      'main',
      signedIn('u1'),
    ],
    [
      'the account cache cannot be dropped',
      () => bridge.fail('clear_active_user_pet_cache', 'busy'),
      'main',
      SIGNED_OUT,
    ],
  ])('leaves the key unset and logs when %s', async (_, breakIt, surface, session) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    breakIt();
    start(surface, sessionFeed(session));
    await bridge.settle();

    expect(keys).toEqual([null]);
    expect(error).toHaveBeenCalledWith(
      '[pets] failed to load the pet cache of the session:',
      expect.anything(),
    );
  });

  it('drops what an earlier account answers after the account changed', async () => {
    const held = bridge.hold('get_user_pet_cache');
    const session = sessionFeed(signedIn('u1'));
    start('main', session);
    await bridge.settle();
    session.set(signedIn('u2'));
    await bridge.settle();

    // u1's cache answers after the account changed: its list is never read, and no key is set.
    held.answer(mutation('u1'));
    await bridge.settle();
    expect(send).not.toHaveBeenCalled();
    expect(keys).toEqual([null, null]);

    held.answer(mutation('u2'));
    await bridge.settle();
    expect(send.mock.calls.map(([request]) => request.uid)).toEqual(['u2']);
    expect(keys).toEqual([null, null, 'account:u2']);
  });

  it('stops following the session and setting the key when the surface goes away', async () => {
    const held = bridge.hold('get_user_pet_cache');
    const session = sessionFeed(signedIn('u1'));
    const stop = start('main', session);
    await bridge.settle();
    stop();
    expect(session.listenerCount()).toBe(0);

    held.answer(mutation('u1'));
    await bridge.settle();
    session.set(signedIn('u2'));
    await bridge.settle();
    expect(keys).toEqual([null]);
    expect(send).not.toHaveBeenCalled();
  });

  it('brings every server pet\'s media lists in line with its folders once the cache is loaded', async () => {
    const stale = {
      generatedImagePaths: ['/data/pets/s1/generated-images/03.png'],
      generatedVideoPaths: ['/data/pets/s1/keyed-videos/05.mov', '/data/pets/s1/keyed-videos/gone.mov'],
    };
    const loaded: PetMutationResult = {
      accountUid: 'u1',
      settings: {},
      userPetCache: {
        userPets: [record('s1'), record('s2')],
        userPetOverrides: { s1: stale },
        activePetId: 's1',
      },
    };
    const reconciled: PetMutationResult = {
      ...loaded,
      userPetCache: {
        ...loaded.userPetCache!,
        userPetOverrides: { s1: { ...stale, generatedVideoPaths: [stale.generatedVideoPaths[0]] } },
      },
    };
    bridge.handle('get_user_pet_cache', () => loaded);
    bridge.handle('reconcile_pet_asset_paths', ({ petId }) => (petId === 's1' ? reconciled : null));
    start('pet', sessionFeed(signedIn('u1')));
    await bridge.settle();

    expect(bridge.callsTo('reconcile_pet_asset_paths')).toEqual([
      { accountUid: 'u1', petId: 's1', observedImagePaths: stale.generatedImagePaths, observedVideoPaths: stale.generatedVideoPaths },
      { accountUid: 'u1', petId: 's2', observedImagePaths: [], observedVideoPaths: [] },
    ]);
    // The loaded cache first, then what reconciliation corrected; the key only after both.
    expect(applied).toEqual([loaded, reconciled]);
    expect(keys).toEqual([null, 'account:u1']);
  });

  it('still loads the account when a pet cannot be reconciled', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.handle('get_user_pet_cache', () => ({
      ...mutation('u1'),
      userPetCache: { userPets: [record('s1')], userPetOverrides: {}, activePetId: null },
    }));
    bridge.fail('reconcile_pet_asset_paths', 'failed to read asset dir');
    start('pet', sessionFeed(signedIn('u1')));
    await bridge.settle();
    expect(keys).toEqual([null, 'account:u1']);
    expect(error).toHaveBeenCalledWith('[pets] reconcilePetAssetPaths failed:', expect.anything(), 's1');
  });
});
