import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { HASH_A, HASH_B, memoryArea, RELEASE_A, RELEASE_B } from '../testing/fixtures';
import { bundledOrchestration } from './bundled';
import { initialOrchestration } from './state';
import { orchestrationStore } from './store';
import { firstProtocolDocument, release } from './testing';

const NOW = 50_000_000;
const LKG = { schema: 1, response: release(), etag: '"r1"', lastFetchedAtMs: NOW - 60_000, lastCheckedAtMs: NOW - 30_000 };
const CACHE = { schema: 3, orchestration: firstProtocolDocument(), etag: '"o1"', lastFetchedAtMs: NOW - 90_000, lastCheckedAtMs: NOW - 80_000 };
const rejected = (fields: object) => ({
  schema: 1,
  etag: '"bad"',
  releaseId: RELEASE_B,
  contentHash: HASH_B,
  reason: 'semantic-invalid',
  rejectedAtMs: NOW - 10_000,
  ...fields,
});

describe('the starting orchestration of a species', () => {
  let memory: ReturnType<typeof memoryArea>;
  let info: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    memory = memoryArea();
    info = vi.spyOn(console, 'info').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });
  afterEach(() => vi.restoreAllMocks());

  function stored(records: { lkg?: object; rejected?: object; cache?: object }) {
    const put = (key: string, value?: object) => value && memory.values.set(key, JSON.stringify(value));
    put('orch-release:cat:v2:lkg', records.lkg);
    put('orch-release:cat:v2:rejected', records.rejected);
    put('orch:cat:v3', records.cache);
    return initialOrchestration('cat', orchestrationStore('cat', memory.area), NOW);
  }

  it('starts from the built-in orchestration with nothing stored, with no ETags and no check time', () => {
    const { state, etags } = stored({});
    expect(state).toMatchObject({ source: 'bundled', protocol: 'bundled', etag: null, lastCheckedAtMs: null });
    expect(state.orchestration).toEqual(bundledOrchestration('cat'));
    expect(etags).toEqual({ v2: null, v1: null });
  });

  it('prefers a trusted last-known-good release and logs its age', () => {
    const { state, etags } = stored({ lkg: LKG, rejected: rejected({}), cache: CACHE });
    expect(state).toMatchObject({
      source: 'cache',
      protocol: 'v2',
      etag: '"r1"',
      releaseId: RELEASE_A,
      contentHash: HASH_A,
      runtimeResponse: release(),
      lastCheckedAtMs: NOW - 30_000,
    });
    // A rejected record of another release still goes first, so its 304 is not taken as news.
    expect(etags).toEqual({ v2: { etag: '"bad"', source: 'rejected' }, v1: '"o1"' });
    expect(info).toHaveBeenCalledWith(expect.stringContaining(`species=cat version=release-4 release=${RELEASE_A} ageSec=60`));
  });

  it.each([
    ['the same ETag', rejected({ etag: '"r1"', releaseId: null, contentHash: null })],
    ['the same release and content under another ETag', rejected({ releaseId: RELEASE_A, contentHash: HASH_A })],
  ])('quarantines the last-known-good release named by %s', (_, record) => {
    const withCache = stored({ lkg: LKG, rejected: record, cache: CACHE });
    expect(withCache.state).toMatchObject({ source: 'cache', protocol: 'v1', etag: '"o1"' });
    expect(withCache.state.orchestration.version).toBe('server-1');
    expect(withCache.etags.v2).toEqual({ etag: (record as { etag: string }).etag, source: 'rejected' });
    memory.values.clear();
    expect(stored({ lkg: LKG, rejected: record }).state.protocol).toBe('bundled');
  });

  it('does not quarantine by release id alone when the content differs', () => {
    expect(stored({ lkg: LKG, rejected: rejected({ releaseId: RELEASE_A }) }).state.protocol).toBe('v2');
  });

  it('remembers the last-known-good ETag when nothing was rejected', () => {
    expect(stored({ lkg: LKG }).etags).toEqual({ v2: { etag: '"r1"', source: 'lkg' }, v1: null });
  });

  it('drops a first-protocol cache that names phrases the built-in orchestration lacks', () => {
    const document = firstProtocolDocument();
    const foreign = {
      ...document,
      phrases: [...document.phrases, { ...document.phrases[0], id: 'chase-tail' }],
      periods: [{ ...document.periods[0], pool: [{ phraseId: 'chase-tail', weight: 1 }] }],
    };
    const { state, etags } = stored({ cache: { ...CACHE, orchestration: foreign } });
    expect(state.protocol).toBe('bundled');
    expect(etags.v1).toBeNull();
    expect(memory.values.has('orch:cat:v3')).toBe(false);
    expect(console.warn).toHaveBeenCalledWith(
      '[pet:orchestration] dropping ownership-incompatible v1 cache for cat: missing-local-phrase-ids',
    );
  });

  it('plays the built-in phrases under the cached periods, with the built-in jitter', () => {
    const document = firstProtocolDocument();
    const periods = [
      { ...document.periods[1], jitterMinutes: 55 },
      { ...document.periods[0], id: 'T9', jitterMinutes: 55 },
    ];
    const phrases = document.phrases.map((phrase) => ({ ...phrase, minIntervalSec: 9999 }));
    const { state } = stored({ cache: { ...CACHE, orchestration: { ...document, periods, phrases } } });
    expect(state.orchestration.phrases).toEqual(bundledOrchestration('cat').phrases);
    expect(state.orchestration.periods.map((period) => [period.id, period.jitterMinutes])).toEqual([
      ['T2', 15],
      ['T9', 0],
    ]);
  });
});
