import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { HASH_B, memoryArea, RELEASE_B } from '../testing/fixtures';
import { applyFetchResult } from './apply';
import type { OrchestrationFetchResult, V2Fallback } from './fetchOrchestration';
import { bundledState, firstProtocolState, type OrchestrationState, releaseState } from './state';
import { orchestrationStore } from './store';
import { firstProtocolDocument, release } from './testing';

const NOW = 80_000_000;
const EARLIER = NOW - 600_000;
const LKG_KEY = 'orch-release:cat:v2:lkg';
const REJECTED_KEY = 'orch-release:cat:v2:rejected';
const V1_KEY = 'orch:cat:v3';

const REJECTION: V2Fallback = {
  kind: 'rejected',
  etag: '"bad"',
  reason: 'semantic-invalid',
  releaseId: RELEASE_B,
  contentHash: HASH_B,
};
// Names a phrase the built-in orchestration does not have.
function foreignDocument() {
  const document = firstProtocolDocument('cat', 'server-2');
  return {
    ...document,
    phrases: [...document.phrases, { ...document.phrases[0], id: 'chase-tail' }],
    periods: document.periods.map((period) => ({ ...period, pool: [...period.pool, { phraseId: 'chase-tail', weight: 1 }] })),
  };
}

const v2State = () => releaseState(release(), '"r1"', 'cache', EARLIER, EARLIER);
const v1State = () => firstProtocolState(firstProtocolDocument(), '"o1"', 'cache', EARLIER, EARLIER);

describe('applying a fetch result', () => {
  let memory: ReturnType<typeof memoryArea>;
  beforeEach(() => {
    memory = memoryArea();
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });
  afterEach(() => vi.restoreAllMocks());

  const stored = (key: string) => {
    const text = memory.values.get(key);
    return text === undefined ? null : JSON.parse(text);
  };
  const put = (key: string, value: object) => memory.values.set(key, JSON.stringify(value));
  const apply = (state: OrchestrationState, result: OrchestrationFetchResult) =>
    applyFetchResult('cat', state, result, orchestrationStore('cat', memory.area), NOW);

  it('a fetched release becomes the state without being stored', () => {
    const { accepted, state } = apply(bundledState('cat'), { event: 'v2-updated', response: release(), etag: '"r2"' });
    expect(accepted).toBe(true);
    expect(state).toEqual(releaseState(release(), '"r2"', 'fetched', NOW, NOW));
    expect(memory.values.size).toBe(0);
    expect(console.info).toHaveBeenCalledWith(
      `[pet:orchestration] event=v2-updated protocol=v2 species=cat version=release-4 release=${release().release.id}`,
    );
  });

  it.each([
    ['a v2 state with that ETag', v2State(), '"r1"', NOW],
    ['a v2 state with another ETag', v2State(), '"r9"', EARLIER],
    ['a v1 state', v1State(), '"r1"', EARLIER],
  ])('a v2 304 on %s sets the check time, renewing the stored release only for its ETag', (_, state, etag, storedCheck) => {
    put(LKG_KEY, { schema: 1, response: release(), etag: '"r1"', lastFetchedAtMs: EARLIER, lastCheckedAtMs: EARLIER });
    const applied = apply(state, { event: 'v2-not-modified', etag });
    expect(applied).toEqual({ accepted: true, state: { ...state, lastCheckedAtMs: NOW } });
    expect(stored(LKG_KEY).lastCheckedAtMs).toBe(storedCheck);
  });

  it('a v1 304 renews the cache of a v1 state and records the rejection it carries', () => {
    put(V1_KEY, { schema: 3, orchestration: firstProtocolDocument(), etag: '"o1"', lastFetchedAtMs: EARLIER, lastCheckedAtMs: EARLIER });
    const applied = apply(v1State(), { event: 'v1-not-modified', etag: '"o1"', fallback: REJECTION });
    expect(applied.state.lastCheckedAtMs).toBe(NOW);
    expect(stored(V1_KEY).lastCheckedAtMs).toBe(NOW);
    expect(stored(REJECTED_KEY)).toEqual({
      schema: 1,
      etag: '"bad"',
      releaseId: RELEASE_B,
      contentHash: HASH_B,
      reason: 'semantic-invalid',
      rejectedAtMs: NOW,
    });
  });

  it.each<[string, V2Fallback]>([
    ['unsupported', { kind: 'unsupported' }],
    ['a 304 for the rejected release', { kind: 'not-modified' }],
    ['a failure', { kind: 'failed', error: new Error('down') }],
  ])('stores no rejection for a fallback that was %s', (_, fallback) => {
    apply(bundledState('cat'), { event: 'v1-updated', orchestration: firstProtocolDocument(), etag: '"o2"', fallback });
    expect(memory.values.has(REJECTED_KEY)).toBe(false);
  });

  it('a compatible v1 document is cached and replaces a v1 or built-in state, but not a v2 one', () => {
    const result = { event: 'v1-updated', orchestration: firstProtocolDocument('cat', 'server-2'), etag: '"o2"', fallback: { kind: 'unsupported' } } as const;
    const fromBundled = apply(bundledState('cat'), result);
    expect(fromBundled.state).toMatchObject({ source: 'fetched', protocol: 'v1', etag: '"o2"', lastFetchedAtMs: NOW });
    expect(fromBundled.state.orchestration.version).toBe('server-2');
    expect(stored(V1_KEY)).toMatchObject({ schema: 3, etag: '"o2"', lastFetchedAtMs: NOW, lastCheckedAtMs: NOW });

    const fromRelease = apply(v2State(), result);
    expect(fromRelease.state).toEqual({ ...v2State(), lastCheckedAtMs: NOW });
  });

  it.each([
    ['built-in', bundledState('cat'), { kind: 'unsupported' } as V2Fallback, false],
    ['v1', v1State(), { kind: 'failed', error: new Error('down') } as V2Fallback, false],
    ['v2', v2State(), { kind: 'unsupported' } as V2Fallback, true],
    ['built-in, with a rejection to record', bundledState('cat'), REJECTION, true],
  ])('an incompatible v1 document on a %s state is taken only with a rejection or over v2', (_, state, fallback, accepted) => {
    const applied = apply(state, { event: 'v1-updated', orchestration: foreignDocument(), etag: '"o2"', fallback });
    expect(applied.accepted).toBe(accepted);
    expect(applied.state).toEqual(accepted ? { ...state, lastCheckedAtMs: NOW } : state);
    expect(memory.values.has(V1_KEY)).toBe(false);
    if (!accepted) {
      expect(console.warn).toHaveBeenCalledWith(
        '[pet:orchestration] rejected incompatible v1 refresh species=cat version=server-2',
      );
    }
  });
});
