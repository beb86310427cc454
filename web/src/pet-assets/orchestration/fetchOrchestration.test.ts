// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import { HASH_B, RELEASE_B } from '../testing/fixtures';
import { fetchOrchestration, type OrchestrationFetchOptions } from './fetchOrchestration';
import { firstProtocolDocument, release, stuckRelease } from './testing';

type Answer = { status: number; body?: string | null; etag?: string | null } | 'hang' | 'network';

const V2 = '/api/v2/orchestration/';

// Answers each protocol's requests in turn; a hanging request settles only when aborted.
function serve(answers: { v2?: Answer; v1?: Answer }) {
  const fetch = vi.fn((url: string, init: RequestInit) => {
    const answer = url.includes(V2) ? answers.v2 : answers.v1;
    if (answer === undefined) {
      throw new Error(`unexpected request ${url}`);
    }
    if (answer === 'network') {
      return Promise.reject(new TypeError('Failed to fetch'));
    }
    if (answer === 'hang') {
      return new Promise<Response>((_, reject) => {
        init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
      });
    }
    const { status, body = null, etag = '"e1"' } = answer;
    const headers: Record<string, string> = etag === null ? {} : { ETag: etag };
    return Promise.resolve(new Response(status === 304 ? null : body, { status, headers }));
  });
  vi.stubGlobal('fetch', fetch);
  const urls = () => fetch.mock.calls.map(([url]) => new URL(url).pathname);
  return { fetch, urls };
}

const json = (value: unknown) => JSON.stringify(value);
const OPTIONS: OrchestrationFetchOptions = { v2Etag: '"r0"', v2EtagSource: 'lkg', v1Etag: '"o0"' };

describe('fetchOrchestration', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = createFakeBridge({ label: 'pet' });
    bridge.handle('plugin:app|version', () => '1.4.0');
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });
  afterEach(() => {
    bridge.uninstall();
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('takes a valid release and never asks the first protocol', async () => {
    const { fetch, urls } = serve({ v2: { status: 200, body: json(release('dog')), etag: ' "r1" ' } });
    await expect(fetchOrchestration('dog', OPTIONS)).resolves.toEqual({
      event: 'v2-updated',
      response: release('dog'),
      etag: '"r1"',
    });
    expect(urls()).toEqual(['/api/v2/orchestration/dog']);
    const init = fetch.mock.calls[0][1];
    const headers = init.headers as Record<string, string>;
    expect(headers.Accept).toBe('application/json');
    expect(headers['If-None-Match']).toBe('"r0"');
    expect(headers['X-Client-Capabilities'].split(',')).toContain('orchestration-release-v2');
    expect(headers.Authorization).toBeUndefined();
    expect(init.cache).toBe('no-store');
  });

  it('asks the first protocol plainly, with its own ETag', async () => {
    const { fetch } = serve({ v2: { status: 406 }, v1: { status: 304 } });
    await fetchOrchestration('cat', OPTIONS);
    const headers = fetch.mock.calls[1][1].headers as Record<string, string>;
    expect(headers).toEqual({ Accept: 'application/json', 'If-None-Match': '"o0"' });
  });

  it.each<[string, Answer, OrchestrationFetchOptions['v2EtagSource'], unknown]>([
    ['a 404', { status: 404 }, 'lkg', { kind: 'unsupported' }],
    ['a 406', { status: 406 }, 'lkg', { kind: 'unsupported' }],
    ['a 304 for the rejected release', { status: 304 }, 'rejected', { kind: 'not-modified' }],
    [
      'another status',
      { status: 500 },
      'lkg',
      { kind: 'failed', error: new Error('Fetch orchestration release v2 (cat) failed: 500') },
    ],
    [
      'a 200 without ETag',
      { status: 200, body: json(release()), etag: null },
      'lkg',
      { kind: 'failed', error: new Error('Fetch orchestration release v2 (cat) missing ETag') },
    ],
    [
      'a body that is not JSON',
      { status: 200, body: 'not json', etag: '"bad"' },
      'lkg',
      { kind: 'rejected', etag: '"bad"', reason: 'wire-invalid', releaseId: null, contentHash: null },
    ],
    [
      'an answer with an extra key',
      { status: 200, body: json({ ...release('cat', { id: RELEASE_B, contentHash: HASH_B }), extra: 1 }), etag: '"bad"' },
      'lkg',
      { kind: 'rejected', etag: '"bad"', reason: 'wire-invalid', releaseId: RELEASE_B, contentHash: HASH_B },
    ],
    [
      'a release whose periods strand the pet',
      { status: 200, body: json(stuckRelease('cat', RELEASE_B)), etag: '"bad"' },
      'candidate',
      { kind: 'rejected', etag: '"bad"', reason: 'semantic-invalid', releaseId: RELEASE_B, contentHash: release().release.contentHash },
    ],
    [
      'a release of another species',
      { status: 200, body: json(release('dog', { id: RELEASE_B })), etag: '"bad"' },
      'lkg',
      { kind: 'rejected', etag: '"bad"', reason: 'species-mismatch', releaseId: RELEASE_B, contentHash: release().release.contentHash },
    ],
  ])('falls back to the first protocol on %s', async (_, v2, v2EtagSource, fallback) => {
    const { urls } = serve({ v2, v1: { status: 200, body: json(firstProtocolDocument()), etag: '"o1"' } });
    await expect(fetchOrchestration('cat', { ...OPTIONS, v2EtagSource })).resolves.toEqual({
      event: 'v1-updated',
      orchestration: firstProtocolDocument(),
      etag: '"o1"',
      fallback,
    });
    expect(urls()).toEqual(['/api/v2/orchestration/cat', '/api/orchestration/cat']);
  });

  it.each(['lkg', 'candidate', null] as const)(
    'takes a 304 for a %s ETag as confirming it, without the first protocol',
    async (v2EtagSource) => {
      const { urls } = serve({ v2: { status: 304 } });
      await expect(fetchOrchestration('cat', { ...OPTIONS, v2EtagSource })).resolves.toEqual({
        event: 'v2-not-modified',
        etag: '"r0"',
      });
      expect(urls()).toEqual(['/api/v2/orchestration/cat']);
    },
  );

  it.each<[string, Answer, string]>([
    ['another status', { status: 404 }, 'Fetch orchestration (cat) failed: 404'],
    ['a missing ETag', { status: 200, body: json(firstProtocolDocument()), etag: '' }, 'Fetch orchestration (cat) missing ETag'],
    [
      'another species',
      { status: 200, body: json(firstProtocolDocument('dog')) },
      'Fetch orchestration (cat) species mismatch: dog',
    ],
    ['a body that breaks the clip chain', { status: 200, body: json({ ...firstProtocolDocument(), phrases: [{ ...firstProtocolDocument().phrases[0], clips: ['12-tr-curled-to-sphinx'] }] }) }, 'invalid'],
    ['an unreachable server', 'network', 'Could not reach the server to fetch orchestration.'],
  ])('fails when the first protocol answers %s', async (_, v1, message) => {
    serve({ v2: { status: 404 }, v1 });
    await expect(fetchOrchestration('cat', OPTIONS)).rejects.toThrow(message);
  });

  it('answers a first-protocol 304 with the fallback it carries', async () => {
    serve({ v2: { status: 406 }, v1: { status: 304 } });
    await expect(fetchOrchestration('cat', OPTIONS)).resolves.toEqual({
      event: 'v1-not-modified',
      etag: '"o0"',
      fallback: { kind: 'unsupported' },
    });
  });

  it('gives each protocol 10 seconds', async () => {
    vi.useFakeTimers();
    const { urls } = serve({ v2: 'hang', v1: 'hang' });
    const outcome = fetchOrchestration('cat', OPTIONS);
    const failure = expect(outcome).rejects.toThrow('Orchestration request timed out.');
    await vi.advanceTimersByTimeAsync(9_999);
    expect(urls()).toEqual(['/api/v2/orchestration/cat']);
    await vi.advanceTimersByTimeAsync(1);
    expect(urls()).toEqual(['/api/v2/orchestration/cat', '/api/orchestration/cat']);
    await vi.advanceTimersByTimeAsync(9_999);
    let settled = false;
    void outcome.catch(() => undefined).finally(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await failure;
  });

  it('stops at a cancellation without asking the first protocol', async () => {
    const { urls } = serve({ v2: 'hang', v1: { status: 304 } });
    const controller = new AbortController();
    const outcome = fetchOrchestration('cat', { ...OPTIONS, signal: controller.signal });
    await vi.waitFor(() => expect(urls()).toHaveLength(1));
    controller.abort();
    await expect(outcome).rejects.toThrow('Orchestration request cancelled.');
    expect(urls()).toEqual(['/api/v2/orchestration/cat']);
  });
});
