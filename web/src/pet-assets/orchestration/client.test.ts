// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import { HASH_A, memoryArea, RELEASE_A, RELEASE_B } from '../testing/fixtures';
import { activateOrchestrationRelease } from './activate';
import { startPetOrchestration, type PetOrchestration } from './client';
import type { OrchestrationState } from './state';
import { orchestrationStore } from './store';
import { firstProtocolDocument, release, stuckRelease } from './testing';

type Answer = { status: number; body?: unknown; etag?: string };

const START = 120_000_000;
const MINUTE = 60_000;
const LKG_KEY = 'orch-release:cat:v2:lkg';
const REJECTED_KEY = 'orch-release:cat:v2:rejected';
const V1_KEY = 'orch:cat:v3';

describe('the pet window orchestration', () => {
  let bridge: FakeBridge;
  let memory: ReturnType<typeof memoryArea>;
  let answers: { v2: Answer[]; v1: Answer[] };
  let requests: { path: string; ifNoneMatch: string | undefined }[];
  let due: () => void;
  let running: PetOrchestration | null;
  let states: OrchestrationState[];

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(START);
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    bridge = createFakeBridge({ label: 'pet' });
    bridge.handle('plugin:app|version', () => '1.4.0');
    memory = memoryArea();
    answers = { v2: [], v1: [] };
    requests = [];
    states = [];
    running = null;
    // Each protocol answers from its queue; the last answer repeats.
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit) => {
        const path = new URL(url).pathname;
        const headers = init.headers as Record<string, string>;
        requests.push({ path, ifNoneMatch: headers['If-None-Match'] });
        const queue = path.startsWith('/api/v2/') ? answers.v2 : answers.v1;
        const { status, body, etag = '"e"' } = queue.length > 1 ? (queue.shift() as Answer) : queue[0];
        const text = body === undefined || status === 304 ? null : JSON.stringify(body);
        return new Response(text, { status, headers: { ETag: etag } });
      }),
    );
  });
  afterEach(() => {
    running?.stop();
    bridge.uninstall();
    vi.unstubAllGlobals();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  const stored = (key: string) => {
    const text = memory.values.get(key);
    return text === undefined ? null : JSON.parse(text);
  };
  const put = (key: string, value: object) => memory.values.set(key, JSON.stringify(value));

  async function start() {
    running = startPetOrchestration({
      species: 'cat',
      onState: (state) => states.push(state),
      store: orchestrationStore('cat', memory.area),
      watch: (given) => {
        due = given;
        return () => undefined;
      },
    });
    await vi.advanceTimersByTimeAsync(0);
    return running;
  }

  it('rejects a release that strands the pet, plays the first protocol, and keeps the release quarantined', async () => {
    answers.v2 = [{ status: 200, body: stuckRelease('cat', RELEASE_B), etag: '"stuck"' }, { status: 304 }];
    answers.v1 = [{ status: 200, body: firstProtocolDocument(), etag: '"o1"' }, { status: 304 }];
    const client = await start();
    expect(requests.map((request) => request.path)).toEqual(['/api/v2/orchestration/cat', '/api/orchestration/cat']);
    expect(stored(REJECTED_KEY)).toEqual({
      schema: 1,
      etag: '"stuck"',
      releaseId: RELEASE_B,
      contentHash: HASH_A,
      reason: 'semantic-invalid',
      rejectedAtMs: START,
    });
    expect(client.state()).toMatchObject({ source: 'fetched', protocol: 'v1', etag: '"o1"' });

    // The back end still serves the refused release: its 304 sends us to the first protocol.
    requests = [];
    await vi.advanceTimersByTimeAsync(5 * MINUTE);
    expect(requests).toEqual([
      { path: '/api/v2/orchestration/cat', ifNoneMatch: '"stuck"' },
      { path: '/api/orchestration/cat', ifNoneMatch: '"o1"' },
    ]);
    expect(client.state().protocol).toBe('v1');
    expect(stored(REJECTED_KEY).rejectedAtMs).toBe(START);
  });

  it('falls back on a 406 without storing a rejection', async () => {
    answers.v2 = [{ status: 406 }];
    answers.v1 = [{ status: 200, body: firstProtocolDocument(), etag: '"o1"' }];
    await start();
    expect(memory.values.has(REJECTED_KEY)).toBe(false);
    expect(stored(V1_KEY)).toMatchObject({ etag: '"o1"', lastCheckedAtMs: START });
  });

  it('refuses a first-protocol orchestration with unknown phrases and retries after 30 s', async () => {
    const document = firstProtocolDocument();
    const foreign = {
      ...document,
      phrases: [...document.phrases, { ...document.phrases[0], id: 'chase-tail' }],
      periods: document.periods.map((period) => ({ ...period, pool: [...period.pool, { phraseId: 'chase-tail', weight: 1 }] })),
    };
    answers.v2 = [{ status: 404 }];
    answers.v1 = [{ status: 200, body: foreign, etag: '"o9"' }];
    const client = await start();
    expect(client.state().protocol).toBe('bundled');
    expect(states).toHaveLength(1);
    expect(memory.values.has(V1_KEY)).toBe(false);
    expect(requests).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(30_000 - 1);
    expect(requests).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(requests).toHaveLength(4);
  });

  it('starts without a quarantined release and asks with the rejected ETag', async () => {
    put(LKG_KEY, { schema: 1, response: release(), etag: '"good"', lastFetchedAtMs: START - MINUTE, lastCheckedAtMs: START - MINUTE });
    put(REJECTED_KEY, { schema: 1, etag: '"other"', releaseId: RELEASE_A, contentHash: HASH_A, reason: 'semantic-invalid', rejectedAtMs: START - MINUTE });
    answers.v2 = [{ status: 304 }];
    answers.v1 = [{ status: 304 }];
    const client = await start();
    expect(states[0].protocol).toBe('bundled');
    expect(requests[0]).toEqual({ path: '/api/v2/orchestration/cat', ifNoneMatch: '"other"' });
    expect(client.state().protocol).toBe('bundled');
  });

  it('uses an activated release as the next start, and drops only an older rejection', async () => {
    put(REJECTED_KEY, { schema: 1, etag: '"old"', releaseId: null, contentHash: null, reason: 'wire-invalid', rejectedAtMs: START - MINUTE });
    answers.v2 = [{ status: 200, body: release(), etag: '"r2"' }];
    const client = await start();
    expect(client.state()).toMatchObject({ source: 'fetched', protocol: 'v2', etag: '"r2"' });
    expect(memory.values.has(LKG_KEY)).toBe(false);
    expect(activateOrchestrationRelease(orchestrationStore('cat', memory.area), client.state())).toBe(true);
    expect(memory.values.has(REJECTED_KEY)).toBe(false);
    client.stop();

    states = [];
    await start();
    expect(states[0]).toMatchObject({ source: 'cache', protocol: 'v2', etag: '"r2"', releaseId: RELEASE_A });
    expect(requests.at(-1)).toEqual({ path: '/api/v2/orchestration/cat', ifNoneMatch: '"r2"' });
  });

  it('keeps a rejection written after the activated release was fetched', async () => {
    answers.v2 = [{ status: 200, body: release(), etag: '"r2"' }];
    const client = await start();
    put(REJECTED_KEY, { schema: 1, etag: '"newer"', releaseId: null, contentHash: null, reason: 'wire-invalid', rejectedAtMs: START + 1 });
    activateOrchestrationRelease(orchestrationStore('cat', memory.area), client.state());
    expect(stored(REJECTED_KEY).etag).toBe('"newer"');
  });

  it('refreshes on a window signal only once the last check is 5 minutes old', async () => {
    put(V1_KEY, { schema: 3, orchestration: firstProtocolDocument(), etag: '"o1"', lastFetchedAtMs: START, lastCheckedAtMs: START });
    answers.v2 = [{ status: 404 }];
    answers.v1 = [{ status: 304 }];
    await start();
    requests = [];
    vi.setSystemTime(START + 4 * MINUTE);
    due();
    await vi.advanceTimersByTimeAsync(0);
    expect(requests).toHaveLength(0);
    vi.setSystemTime(START + 5 * MINUTE);
    due();
    await vi.advanceTimersByTimeAsync(0);
    expect(requests.map((request) => request.path)).toEqual(['/api/v2/orchestration/cat', '/api/orchestration/cat']);
    expect(stored(V1_KEY).lastCheckedAtMs).toBe(START + 5 * MINUTE);
  });
});
