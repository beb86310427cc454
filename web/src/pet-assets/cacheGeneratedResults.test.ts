import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import { PetAssetCacheInvokeError } from './cacheErrors';
import {
  type CacheAssetRequest,
  cacheGeneratedResults,
  type GeneratedGroup,
} from './cacheGeneratedResults';
import {
  type CacheFailure,
  type CacheOperation,
  onAssetCacheFailure,
  onAssetCacheSettled,
  onAssetCacheStart,
  onAssetCacheSuccess,
} from './cacheObservers';
import { createConfirmationTable, pruneConfirmationTable } from './confirmationTable';
import type { PetMutationResult } from './schemas';

function mutation(tag: string): PetMutationResult {
  return { accountUid: 'uid-1', settings: { tag }, userPetCache: null };
}

const videos: GeneratedGroup = {
  kind: 'transition_video',
  results: [
    { slot: '18-tr-sphinx-to-sit', resultUrl: 'https://media.test/a.mp4', version: 3 },
    { slot: '19-tr-sit-to-sphinx', resultUrl: 'https://media.test/b.mp4', version: 3 },
  ],
};

let ids = 0;
const newOperationId = () => `op-${++ids}`;

describe('cacheGeneratedResults', () => {
  const removals: (() => void)[] = [];
  const observe = <T>(register: (observer: (event: T) => void) => () => void) => {
    const events: T[] = [];
    removals.push(register((event) => events.push(event)));
    return events;
  };
  afterEach(() => {
    removals.splice(0).forEach((remove) => remove());
    vi.restoreAllMocks();
  });

  it('sends each result with its extension and account, then reports the last result', async () => {
    const requests: CacheAssetRequest[] = [];
    const answer = await cacheGeneratedResults(
      'pet-1',
      {
        kind: 'pose_image',
        results: [{ slot: '03-sphinx', resultUrl: 'https://media.test/p.png', version: 2 }],
      },
      createConfirmationTable(),
      {
        accountUid: 'uid-1',
        newOperationId,
        cacheAsset: async (request) => {
          requests.push(request);
          return mutation('posed');
        },
      },
    );
    expect(answer).toEqual(mutation('posed'));
    expect(requests).toEqual([
      {
        accountUid: 'uid-1',
        petId: 'pet-1',
        url: 'https://media.test/p.png',
        kind: 'pose_image',
        operationId: expect.stringMatching(/^op-\d+$/),
        slot: '03-sphinx',
        extension: 'png',
        version: 2,
      },
    ]);
  });

  it.each([
    [59_000, 1],
    [60_000, 2],
  ])('after a success %i ms ago the result is cached %i times in all', async (later, calls) => {
    let clock = 1_000_000;
    const cacheAsset = vi.fn(async () => mutation('ok'));
    const table = createConfirmationTable();
    const group: GeneratedGroup = { kind: 'transition_video', results: [videos.results[0]] };
    const options = { now: () => clock, cacheAsset, newOperationId };
    await cacheGeneratedResults('pet-1', group, table, options);
    clock += later;
    await cacheGeneratedResults('pet-1', group, table, options);
    expect(cacheAsset).toHaveBeenCalledTimes(calls);
  });

  it('caches a result again for another version or after the table was pruned', async () => {
    const cacheAsset = vi.fn(async () => mutation('ok'));
    const table = createConfirmationTable();
    const one = { kind: 'transition_video' as const, results: [videos.results[0]] };
    await cacheGeneratedResults('pet-1', one, table, { cacheAsset });
    await cacheGeneratedResults(
      'pet-1',
      { ...one, results: [{ ...videos.results[0], version: 4 }] },
      table,
      { cacheAsset },
    );
    expect(cacheAsset).toHaveBeenCalledTimes(2);
    pruneConfirmationTable(table);
    await cacheGeneratedResults('pet-1', one, table, { cacheAsset });
    expect(cacheAsset).toHaveBeenCalledTimes(3);
  });

  it('lets a second loop sharing the table skip a result that is in flight', async () => {
    let finish: (value: PetMutationResult) => void = () => undefined;
    const cacheAsset = vi.fn(
      () => new Promise<PetMutationResult>((resolve) => (finish = resolve)),
    );
    const table = createConfirmationTable();
    const one = { kind: 'transition_video' as const, results: [videos.results[0]] };
    const first = cacheGeneratedResults('pet-1', one, table, { cacheAsset });
    await expect(cacheGeneratedResults('pet-1', one, table, { cacheAsset })).resolves.toBeNull();
    finish(mutation('first'));
    await expect(first).resolves.toEqual(mutation('first'));
    expect(cacheAsset).toHaveBeenCalledTimes(1);
  });

  it('with one failure and one success answers the success and reports the failure', async () => {
    const failures = observe<CacheFailure>(onAssetCacheFailure);
    const onAssetError = vi.fn();
    const failure = new PetAssetCacheInvokeError({
      code: 'keying',
      message: 'ffmpeg failed',
      stage: 'process',
    });
    const answer = await cacheGeneratedResults('pet-1', videos, createConfirmationTable(), {
      newOperationId,
      onAssetError,
      cacheAsset: async (request) => {
        if (request.slot === '18-tr-sphinx-to-sit') {
          throw failure;
        }
        return mutation('second');
      },
    });
    expect(answer).toEqual(mutation('second'));
    expect(failures).toEqual([
      expect.objectContaining({
        error: failure,
        errorCode: 'keying',
        failureStage: 'process',
        slot: '18-tr-sphinx-to-sit',
        petId: 'pet-1',
      }),
    ]);
    expect(onAssetError.mock.calls[0][0]).not.toHaveProperty('petId');
  });

  it('throws the first error when every result failed, and forgets the failed keys', async () => {
    const cacheAsset = vi
      .fn<(request: CacheAssetRequest) => Promise<PetMutationResult>>()
      .mockRejectedValueOnce(new Error('first'))
      .mockRejectedValueOnce(new Error('second'))
      .mockResolvedValue(mutation('retry'));
    const table = createConfirmationTable();
    await expect(
      cacheGeneratedResults('pet-1', videos, table, { cacheAsset }),
    ).rejects.toThrow('first');
    expect(table.size).toBe(0);
    await expect(cacheGeneratedResults('pet-1', videos, table, { cacheAsset })).resolves.toEqual(
      mutation('retry'),
    );
  });

  it('answers null when aborted while a result was being cached, and forgets that key', async () => {
    const controller = new AbortController();
    const table = createConfirmationTable();
    const cacheAsset = vi.fn(async () => {
      controller.abort();
      return mutation('late');
    });
    const answer = await cacheGeneratedResults('pet-1', videos, table, {
      cacheAsset,
      signal: controller.signal,
    });
    expect(answer).toBeNull();
    expect(cacheAsset).toHaveBeenCalledTimes(1);
    expect(table.size).toBe(0);
  });

  it('runs every observer even when one throws, and logs the throw', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    removals.push(
      onAssetCacheStart(() => {
        throw new Error('start observer broke');
      }),
    );
    const started = observe<CacheOperation>(onAssetCacheStart);
    const succeeded = observe(onAssetCacheSuccess);
    const settled = observe<CacheOperation>(onAssetCacheSettled);
    removals.push(
      onAssetCacheSettled(() => {
        throw new Error('settlement observer broke');
      }),
    );
    await cacheGeneratedResults('pet-1', videos, createConfirmationTable(), {
      accountUid: 'uid-1',
      newOperationId,
      cacheAsset: async () => mutation('ok'),
    });
    expect(started.map((event) => event.slot)).toEqual(['18-tr-sphinx-to-sit', '19-tr-sit-to-sphinx']);
    expect(succeeded).toHaveLength(2);
    expect(settled).toEqual(started);
    expect(error).toHaveBeenCalledWith(
      '[pets] asset-cache start observer failed:',
      expect.any(Error),
    );
    expect(error).toHaveBeenCalledWith(
      '[pets] asset-cache settlement observer failed:',
      expect.any(Error),
    );
  });

  it('a removed observer hears nothing more', async () => {
    const started: CacheOperation[] = [];
    const remove = onAssetCacheStart((event) => started.push(event));
    remove();
    await cacheGeneratedResults('pet-1', videos, createConfirmationTable(), {
      cacheAsset: async () => mutation('ok'),
    });
    expect(started).toEqual([]);
  });
});

describe('the native cache command', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = createFakeBridge();
  });
  afterEach(() => bridge.uninstall());

  it('a single "http" failure throws a PetAssetCacheInvokeError at the download stage', async () => {
    bridge.fail('cache_remote_pet_asset', {
      code: 'http',
      message: 'Failed to download cloud asset (404 Not Found)',
      stage: 'download',
    });
    const run = cacheGeneratedResults(
      'pet-1',
      { kind: 'transition_video', results: [videos.results[0]] },
      createConfirmationTable(),
    );
    await expect(run).rejects.toBeInstanceOf(PetAssetCacheInvokeError);
    await expect(run).rejects.toMatchObject({ code: 'http', stage: 'download' });
    expect(bridge.callsTo('cache_remote_pet_asset')[0]).toMatchObject({
      accountUid: null,
      kind: 'transition_video',
      extension: 'mp4',
      version: 3,
    });
  });

  it('refuses an answer that is not a pet mutation result', async () => {
    bridge.handle('cache_remote_pet_asset', () => ({ accountUid: null }));
    await expect(
      cacheGeneratedResults('pet-1', videos, createConfirmationTable()),
    ).rejects.toThrow();
  });
});
