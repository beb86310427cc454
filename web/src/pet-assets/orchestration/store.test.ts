import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { HASH_A, memoryArea, RELEASE_A } from '../testing/fixtures';
import { orchestrationStore } from './store';
import { firstProtocolDocument, release, stuckRelease } from './testing';

const LKG_KEY = 'orch-release:cat:v2:lkg';
const REJECTED_KEY = 'orch-release:cat:v2:rejected';
const V1_KEY = 'orch:cat:v3';
const TIMES = { lastFetchedAtMs: 1_000, lastCheckedAtMs: 2_000 };

const lkg = { schema: 1, response: release(), etag: '"r1"', ...TIMES };
const rejected = {
  schema: 1,
  etag: '"bad"',
  releaseId: RELEASE_A,
  contentHash: HASH_A,
  reason: 'semantic-invalid',
  rejectedAtMs: 3_000,
};
const cache = { schema: 3, orchestration: firstProtocolDocument(), etag: '"o1"', ...TIMES };

describe('orchestration records', () => {
  let memory: ReturnType<typeof memoryArea>;
  let warn: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    memory = memoryArea();
    warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });
  afterEach(() => vi.restoreAllMocks());

  it('reads back what it wrote, with the ETag trimmed', () => {
    const store = orchestrationStore('cat', memory.area);
    expect(store.writeLkg({ ...lkg, schema: 1, etag: ' "r1" ' })).toBe(true);
    expect(store.writeRejected({ ...rejected, schema: 1, reason: 'semantic-invalid' })).toBe(true);
    expect(store.writeV1Cache({ ...cache, schema: 3 })).toBe(true);
    expect(store.readLkg()).toEqual(lkg);
    expect(store.readRejected()).toEqual(rejected);
    expect(store.readV1Cache()).toEqual(cache);
  });

  it.each<[string, string, unknown]>([
    ['an LKG that is not JSON', LKG_KEY, '{'],
    ['an LKG of another schema', LKG_KEY, { ...lkg, schema: 2 }],
    ['an LKG with a blank ETag', LKG_KEY, { ...lkg, etag: ' ' }],
    ['an LKG with a zero fetch time', LKG_KEY, { ...lkg, lastFetchedAtMs: 0 }],
    ['an LKG of another species', LKG_KEY, { ...lkg, response: release('dog') }],
    ['an LKG whose graph strands the pet', LKG_KEY, { ...lkg, response: stuckRelease() }],
    ['a rejected record with a malformed release id', REJECTED_KEY, { ...rejected, releaseId: 'nope' }],
    ['a rejected record with a short hash', REJECTED_KEY, { ...rejected, contentHash: 'abc' }],
    ['a rejected record with an unknown reason', REJECTED_KEY, { ...rejected, reason: 'runtime-incompatible' }],
    ['a rejected record with an infinite time', REJECTED_KEY, { ...rejected, rejectedAtMs: null }],
    ['a v3 cache of schema 2', V1_KEY, { ...cache, schema: 2 }],
    ['a v3 cache with a missing check time', V1_KEY, { ...cache, lastCheckedAtMs: undefined }],
    ['a v3 cache of another species', V1_KEY, { ...cache, orchestration: firstProtocolDocument('dog') }],
  ])('removes %s when read', (_, key, value) => {
    memory.values.set(key, typeof value === 'string' ? value : JSON.stringify(value));
    const store = orchestrationStore('cat', memory.area);
    const readers: Record<string, () => unknown> = {
      [LKG_KEY]: store.readLkg,
      [REJECTED_KEY]: store.readRejected,
      [V1_KEY]: store.readV1Cache,
    };
    expect(readers[key]()).toBeNull();
    expect(memory.values.has(key)).toBe(false);
    expect(String(warn.mock.calls[0][0])).toMatch(/^\[pet:orchestration\] dropping bad (v2 LKG|v2 rejected record|v3 cache) for cat:$/);
  });

  it('keeps a rejected record without identity', () => {
    const store = orchestrationStore('cat', memory.area);
    const anonymous = { ...rejected, schema: 1 as const, releaseId: null, contentHash: null, reason: 'wire-invalid' as const };
    store.writeRejected(anonymous);
    expect(store.readRejected()).toEqual(anonymous);
  });

  it('refuses to write a record that breaks a rule, and answers false when storage refuses', () => {
    const store = orchestrationStore('cat', memory.area);
    expect(() => store.writeLkg({ ...lkg, schema: 1, response: stuckRelease() })).toThrow();
    expect(memory.values.has(LKG_KEY)).toBe(false);
    memory.refuse(true);
    expect(store.writeV1Cache({ ...cache, schema: 3 })).toBe(false);
  });
});
