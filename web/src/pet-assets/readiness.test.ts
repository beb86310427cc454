import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeArgs, type FakeBridge } from '../frame/bridge';
import {
  READINESS_IDENTITY_MISMATCH,
  READINESS_TIMED_OUT,
  readPetAssetCacheRevisions,
  readPetAssetReadiness,
} from './readiness';
import type { AssetRequirement } from './schemas';

const POSE: AssetRequirement = { kind: 'pose_image', slot: '03-sphinx', version: 2 };
const VIDEO: AssetRequirement = { kind: 'transition_video', slot: '18-tr-sphinx-to-sit', version: 4 };

function statusOf(requirement: AssetRequirement, status = 'ready') {
  return { ...requirement, localVersion: requirement.version, revision: 1, status };
}

describe('readPetAssetReadiness', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    vi.useFakeTimers();
    bridge = createFakeBridge();
  });
  afterEach(() => {
    bridge.uninstall();
    vi.useRealTimers();
  });

  it('asks with the pet id and the requirements and answers the statuses in order', async () => {
    bridge.handle('get_pet_asset_readiness', (args: FakeArgs) =>
      args.requirements.map((item: AssetRequirement) => statusOf(item, 'stale')),
    );
    const statuses = await readPetAssetReadiness('pet-1', [POSE, VIDEO]);
    expect(bridge.callsTo('get_pet_asset_readiness')).toEqual([
      { petId: 'pet-1', requirements: [POSE, VIDEO] },
    ]);
    expect(statuses.map((status) => status.status)).toEqual(['stale', 'stale']);
  });

  it.each([
    ['no requirement', []],
    ['513 requirements', Array.from({ length: 513 }, (_, n) => ({ ...POSE, slot: `s${n}` }))],
    ['a slot with a space', [{ ...POSE, slot: 'bad slot' }]],
    ['version 0', [{ ...POSE, version: 0 }]],
  ])('refuses %s before reaching the native side', async (_, requirements) => {
    await expect(readPetAssetReadiness('pet-1', requirements)).rejects.toThrow();
    expect(bridge.callsTo('get_pet_asset_readiness')).toHaveLength(0);
  });

  it.each([
    ['another slot in second place', [statusOf(POSE), statusOf({ ...VIDEO, slot: 'other' })]],
    ['another version', [statusOf(POSE), statusOf({ ...VIDEO, version: 5 })]],
    ['the order swapped', [statusOf(VIDEO), statusOf(POSE)]],
    ['one status missing', [statusOf(POSE)]],
  ])('fails on %s with the identity mismatch', async (_, answer) => {
    bridge.handle('get_pet_asset_readiness', () => answer);
    await expect(readPetAssetReadiness('pet-1', [POSE, VIDEO])).rejects.toThrow(
      READINESS_IDENTITY_MISMATCH,
    );
  });

  it('fails on an answer with an unknown key or status word', async () => {
    bridge.handle('get_pet_asset_readiness', () => [{ ...statusOf(POSE), extra: 1 }]);
    await expect(readPetAssetReadiness('pet-1', [POSE])).rejects.toThrow();
    bridge.handle('get_pet_asset_readiness', () => [statusOf(POSE, 'downloading')]);
    await expect(readPetAssetReadiness('pet-1', [POSE])).rejects.toThrow();
  });

  it('times out after 5000 ms and leaves no timer behind either way', async () => {
    const held = bridge.hold('get_pet_asset_readiness');
    const outcome = readPetAssetReadiness('pet-1', [POSE]).catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(4999);
    expect(held.waiting).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toEqual(new Error(READINESS_TIMED_OUT));

    // The late answer of the first call changes nothing; the second call is answered in time.
    held.answer([statusOf(POSE)]);
    const answered = readPetAssetReadiness('pet-1', [POSE]);
    await vi.advanceTimersByTimeAsync(100);
    held.answer([statusOf(POSE)]);
    await expect(answered).resolves.toHaveLength(1);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('readPetAssetCacheRevisions', () => {
  it('answers valid records and fails on a record with revision 0', async () => {
    const bridge = createFakeBridge();
    const record = {
      accountUid: null,
      kind: 'pose_image',
      operationId: 'op-1',
      petId: 'pet-1',
      revision: 3,
    };
    bridge.handle('get_pet_asset_cache_revisions', () => [record]);
    await expect(readPetAssetCacheRevisions()).resolves.toEqual([record]);
    bridge.handle('get_pet_asset_cache_revisions', () => [{ ...record, revision: 0 }]);
    await expect(readPetAssetCacheRevisions()).rejects.toThrow();
    bridge.uninstall();
  });
});
