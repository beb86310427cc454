import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeArgs, type FakeBridge } from '../frame/bridge';
import {
  ACTIVE_PET_RECONCILE_INTERVAL_MS,
  type ObservedPet,
  startActivePetAssetObserver,
} from './activePetObserver';
import { PetAssetCacheInvokeError } from './cacheErrors';
import { reconcileAccountPetAssetPaths, reconcilePetAssetPaths } from './reconcile';
import type { PetMutationResult } from './schemas';

function mutation(petId: string): PetMutationResult {
  return { accountUid: 'uid-1', settings: { reconciled: petId }, userPetCache: null };
}

function pet(id: string, fields: Partial<ObservedPet> = {}): ObservedPet {
  return {
    id,
    serverId: id,
    source: 'user',
    generatedImagePaths: [`/pets/${id}/generated-images/03-sphinx.png`],
    generatedVideoPaths: [],
    ...fields,
  };
}

describe('reconciling asset paths', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = createFakeBridge();
  });
  afterEach(() => {
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  it('sends the observed lists and answers null when everything agreed', async () => {
    bridge.handle('reconcile_pet_asset_paths', () => null);
    await expect(
      reconcilePetAssetPaths('pet-1', ['/a.png'], ['/b.mov'], { accountUid: 'uid-1' }),
    ).resolves.toBeNull();
    expect(bridge.callsTo('reconcile_pet_asset_paths')).toEqual([
      {
        accountUid: 'uid-1',
        petId: 'pet-1',
        observedImagePaths: ['/a.png'],
        observedVideoPaths: ['/b.mov'],
      },
    ]);
  });

  it('turns a failure record into a PetAssetCacheInvokeError', async () => {
    bridge.fail('reconcile_pet_asset_paths', {
      code: 'account_changed',
      message: 'Pet cache account changed before the operation completed.',
      stage: 'publish',
    });
    await expect(reconcilePetAssetPaths('pet-1', [], [])).rejects.toBeInstanceOf(
      PetAssetCacheInvokeError,
    );
  });

  it('goes through the server pets in turn, applies answers and goes on after a failure', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    bridge.handle('reconcile_pet_asset_paths', (args: FakeArgs) => {
      if (args.petId === 'pet-2') {
        throw 'disk went away';
      }
      return args.petId === 'pet-3' ? null : mutation(args.petId);
    });
    const applied: PetMutationResult[] = [];
    await reconcileAccountPetAssetPaths(
      [pet('pet-1'), pet('local', { serverId: undefined }), pet('pet-2'), pet('pet-3'), pet('pet-4')],
      (result) => applied.push(result),
      { accountUid: 'uid-1' },
    );
    expect(bridge.callsTo('reconcile_pet_asset_paths').map((args) => args.petId)).toEqual([
      'pet-1',
      'pet-2',
      'pet-3',
      'pet-4',
    ]);
    expect(applied).toEqual([mutation('pet-1'), mutation('pet-4')]);
    expect(error).toHaveBeenCalledWith(
      '[pets] reconcilePetAssetPaths failed:',
      'disk went away',
      'pet-2',
    );
  });
});

describe('the active pet asset observer', () => {
  let bridge: FakeBridge;
  let uid: string | null;
  let active: ObservedPet | null;
  let stop: () => void = () => undefined;
  const applied: PetMutationResult[] = [];

  beforeEach(() => {
    vi.useFakeTimers();
    bridge = createFakeBridge();
    uid = 'uid-1';
    active = pet('pet-1');
    applied.length = 0;
  });
  afterEach(() => {
    stop();
    bridge.uninstall();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  function start() {
    stop = startActivePetAssetObserver({
      currentUid: () => uid,
      activePet: () => active,
      apply: (result) => applied.push(result),
    });
  }

  it('reconciles the active server pet, then again 5000 ms after each attempt ended', async () => {
    const held = bridge.hold('reconcile_pet_asset_paths');
    start();
    await bridge.settle();
    expect(held.waiting).toBe(1);
    await vi.advanceTimersByTimeAsync(ACTIVE_PET_RECONCILE_INTERVAL_MS * 2);
    expect(bridge.callsTo('reconcile_pet_asset_paths')).toHaveLength(1);
    held.answer(mutation('pet-1'));
    await bridge.settle();
    expect(applied).toEqual([mutation('pet-1')]);
    await vi.advanceTimersByTimeAsync(ACTIVE_PET_RECONCILE_INTERVAL_MS - 1);
    expect(bridge.callsTo('reconcile_pet_asset_paths')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(bridge.callsTo('reconcile_pet_asset_paths')).toHaveLength(2);
  });

  it('does not apply an answer once another pet became active', async () => {
    const held = bridge.hold('reconcile_pet_asset_paths');
    start();
    await bridge.settle();
    active = pet('pet-2');
    held.answer(mutation('pet-1'));
    await bridge.settle();
    expect(applied).toEqual([]);
  });

  it.each([
    ['signed out', () => (uid = null)],
    ['a local pet', () => (active = pet('local', { source: 'local', serverId: undefined }))],
    ['no pet', () => (active = null)],
  ])('asks nothing while %s', async (_, arrange) => {
    arrange();
    bridge.handle('reconcile_pet_asset_paths', () => null);
    start();
    await vi.advanceTimersByTimeAsync(ACTIVE_PET_RECONCILE_INTERVAL_MS * 3);
    expect(bridge.callsTo('reconcile_pet_asset_paths')).toHaveLength(0);
  });

  it('logs a failure with the pet id and tries again later', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    bridge.fail('reconcile_pet_asset_paths', 'no folder');
    start();
    await bridge.settle();
    expect(error).toHaveBeenCalledWith(
      '[active-pet-observer] pet pet-1 asset reconcile failed:',
      'no folder',
    );
    await vi.advanceTimersByTimeAsync(ACTIVE_PET_RECONCILE_INTERVAL_MS);
    expect(bridge.callsTo('reconcile_pet_asset_paths')).toHaveLength(2);
  });
});
