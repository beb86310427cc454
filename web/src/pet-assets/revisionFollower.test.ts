import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import {
  assetRefreshVersion,
  CACHE_UPDATED_EVENT,
  cachedMediaAddress,
  REVISION_POLL_MS,
  type RevisionFollower,
  startPetAssetRevisionFollower,
} from './revisionFollower';
import type { PublicationRecord } from './schemas';

function record(fields: Partial<PublicationRecord> = {}): PublicationRecord {
  return {
    accountUid: 'uid-1',
    kind: 'transition_video',
    operationId: 'op-1',
    petId: 'pet-1',
    revision: 2,
    ...fields,
  };
}

describe('publication revision tracking', () => {
  let bridge: FakeBridge;
  let follower: RevisionFollower | null = null;
  let uid: string | null = 'uid-1';
  let listed: PublicationRecord[] = [];

  beforeEach(() => {
    vi.useFakeTimers();
    uid = 'uid-1';
    listed = [];
    bridge = createFakeBridge();
    bridge.handle('get_pet_asset_cache_revisions', () => listed);
  });
  afterEach(() => {
    follower?.stop();
    follower = null;
    bridge.uninstall();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  async function start() {
    follower = startPetAssetRevisionFollower({ currentUid: () => uid });
    await bridge.settle();
    return follower;
  }

  it('raises a map only with a higher revision of the signed-in account', async () => {
    const { maps } = await start();
    bridge.deliver(CACHE_UPDATED_EVENT, record({ revision: 3 }));
    bridge.deliver(CACHE_UPDATED_EVENT, record({ revision: 2 }));
    bridge.deliver(CACHE_UPDATED_EVENT, record({ revision: 9, accountUid: 'uid-2' }));
    bridge.deliver(CACHE_UPDATED_EVENT, record({ kind: 'pose_image', revision: 5 }));
    expect(maps.videos.get('pet-1')).toBe(3);
    expect(maps.images.get('pet-1')).toBe(5);
  });

  it('keeps the maps on sign-out, and then only records without an account count', async () => {
    const { maps } = await start();
    bridge.deliver(CACHE_UPDATED_EVENT, record({ revision: 4 }));
    uid = null;
    bridge.deliver(CACHE_UPDATED_EVENT, record({ revision: 6 }));
    expect(maps.videos.get('pet-1')).toBe(4);
    bridge.deliver(CACHE_UPDATED_EVENT, record({ revision: 7, accountUid: null }));
    expect(maps.videos.get('pet-1')).toBe(7);
  });

  it('ignores invalid payloads, a revision 0 included, with the warning', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { maps } = await start();
    bridge.deliver(CACHE_UPDATED_EVENT, record({ revision: 0 }));
    bridge.deliver(CACHE_UPDATED_EVENT, { ...record(), extra: true });
    expect(maps.videos.size).toBe(0);
    expect(warn).toHaveBeenCalledWith('[pets] ignored invalid cache-updated payload');
  });

  it('reads the list once listening and again every 5000 ms after each read', async () => {
    listed = [record({ revision: 2 })];
    const { maps } = await start();
    expect(bridge.callsTo('get_pet_asset_cache_revisions')).toHaveLength(1);
    expect(maps.videos.get('pet-1')).toBe(2);
    listed = [record({ revision: 5 }), record({ petId: 'pet-2', revision: 1, accountUid: 'uid-2' })];
    await vi.advanceTimersByTimeAsync(REVISION_POLL_MS - 1);
    expect(bridge.callsTo('get_pet_asset_cache_revisions')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(bridge.callsTo('get_pet_asset_cache_revisions')).toHaveLength(2);
    expect(maps.videos.get('pet-1')).toBe(5);
    expect(maps.videos.has('pet-2')).toBe(false);
  });

  it('logs a failed read and keeps polling; stops with the follower', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    bridge.fail('get_pet_asset_cache_revisions', 'cache unavailable');
    const running = await start();
    expect(warn).toHaveBeenCalledWith('[pets] failed to read cache revisions', 'cache unavailable');
    await vi.advanceTimersByTimeAsync(REVISION_POLL_MS);
    expect(bridge.callsTo('get_pet_asset_cache_revisions')).toHaveLength(2);
    running.stop();
    await bridge.settle();
    await vi.advanceTimersByTimeAsync(REVISION_POLL_MS * 3);
    expect(bridge.callsTo('get_pet_asset_cache_revisions')).toHaveLength(2);
    expect(bridge.listenerCount(CACHE_UPDATED_EVENT)).toBe(0);
  });
});

describe('media addresses', () => {
  it('carries the refresh version only above 0', () => {
    const map = new Map([['pet-1', 3]]);
    expect(assetRefreshVersion(map, 'pet-1')).toBe(3);
    expect(assetRefreshVersion(map, 'pet-2')).toBe(0);
    expect(assetRefreshVersion(map, null)).toBe(0);
    expect(cachedMediaAddress('/data/pets/p/keyed-videos/a.mov', 3)).toBe(
      'asset://localhost/%2Fdata%2Fpets%2Fp%2Fkeyed-videos%2Fa.mov?pet_asset_revision=3',
    );
    expect(cachedMediaAddress('/data/a.mov', 0)).toBe('asset://localhost/%2Fdata%2Fa.mov');
  });
});
