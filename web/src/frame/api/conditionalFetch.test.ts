// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../bridge';
import {
  type ConditionalFetchRequest,
  type DocumentBody,
  fetchConditionalDocument,
} from './conditionalFetch';

interface Manifest {
  species: string;
}
type Identity = { species: string | null };

// Shaped like the playback manifest's check: versioned, so bad bodies are rejected.
function checkManifest(body: DocumentBody) {
  if (!body.json) {
    return { kind: 'rejected', reason: 'wire-invalid', identity: { species: null } } as const;
  }
  const { species } = body.value as { species?: unknown };
  if (typeof species !== 'string') {
    return { kind: 'rejected', reason: 'wire-invalid', identity: { species: null } } as const;
  }
  if (species !== 'dog') {
    return { kind: 'rejected', reason: 'species-mismatch', identity: { species } } as const;
  }
  return { kind: 'accepted', document: { species } } as const;
}

function manifestRequest(
  overrides: Partial<ConditionalFetchRequest<Manifest, Identity>> = {},
): ConditionalFetchRequest<Manifest, Identity> {
  return {
    path: '/api/playback-manifest/dog',
    document: 'playback manifest',
    id: 'dog',
    etag: null,
    check: checkManifest,
    clientMeta: true,
    extraCapabilities: ['playback-manifest-v2', 'playback-manifest-v1'],
    negotiated: true,
    unavailableOn503: true,
    messages: {
      timedOut: 'Playback manifest request timed out.',
      cancelled: 'Playback manifest request cancelled.',
      unreachable: 'Could not reach the server for the playback manifest.',
    },
    logArea: 'pet:playback-manifest',
    ...overrides,
  };
}

function answerWith(response: () => Response) {
  const fetch = vi.fn(async (_url: string, _init: RequestInit) => response());
  vi.stubGlobal('fetch', fetch);
  return fetch;
}

function document200(body: string, etag: string | null = '"v7"') {
  return () =>
    new Response(body, { status: 200, headers: etag === null ? {} : { ETag: etag } });
}

// A fetch whose answer, or whose body, never finishes unless the request is aborted.
function hangingFetch(stage: 'headers' | 'body') {
  const fetch = vi.fn(
    (_url: string, init: RequestInit) =>
      new Promise<Response>((resolve, reject) => {
        const aborted = () => new DOMException('The user aborted a request.', 'AbortError');
        if (init.signal?.aborted) {
          reject(aborted());
          return;
        }
        if (stage === 'headers') {
          init.signal?.addEventListener('abort', () => reject(aborted()));
          return;
        }
        const body = new ReadableStream<Uint8Array>({
          start(controller) {
            controller.enqueue(new TextEncoder().encode('{"species":'));
            init.signal?.addEventListener('abort', () => controller.error(aborted()));
          },
        });
        resolve(new Response(body, { status: 200, headers: { ETag: '"v7"' } }));
      }),
  );
  vi.stubGlobal('fetch', fetch);
  return fetch;
}

// The error a request ends with; a result counts as a failure of the test.
function rejection(request: Promise<unknown>): Promise<Error> {
  return request.then(
    (result) => new Error(`resolved with ${JSON.stringify(result)}`),
    (error: Error) => error,
  );
}

let bridge: FakeBridge;
beforeEach(() => {
  bridge = createFakeBridge();
  bridge.handle('plugin:app|version', () => '2.4.1');
  vi.stubEnv('VITE_API_BASE_URL', 'http://127.0.0.1:8787');
  vi.stubEnv('VITE_BUILD_CHANNEL', 'dev');
});
afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('conditional document fetch', () => {
  it('asks with the stored tag, the meta headers and no credentials', async () => {
    const fetch = answerWith(() => new Response(null, { status: 304 }));
    const result = await fetchConditionalDocument(manifestRequest({ etag: '"v6"' }));
    expect(result).toEqual({ kind: 'not-modified' });
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe('http://127.0.0.1:8787/api/playback-manifest/dog');
    expect(init).toMatchObject({ method: 'GET', cache: 'no-store' });
    const headers = init.headers as Record<string, string>;
    expect(headers['If-None-Match']).toBe('"v6"');
    expect(headers.Accept).toBe('application/json');
    expect(headers['X-App-Version']).toBe('2.4.1');
    // The seven standing capabilities, then v2 added once (v1 is among them already).
    const capabilities = headers['X-Client-Capabilities'].split(',');
    expect(capabilities).toHaveLength(8);
    expect(capabilities.slice(4)).toEqual([
      'playback-manifest-v1',
      'adoption-skill-coverage-v1',
      'personal-assistant-media-v1',
      'playback-manifest-v2',
    ]);
    expect(Object.keys(headers).map((name) => name.toLowerCase())).not.toContain('authorization');
  });

  it('sends neither a tag nor meta headers when it has none and wants none', async () => {
    const fetch = answerWith(document200('{"species":"dog"}'));
    await fetchConditionalDocument(
      manifestRequest({ clientMeta: false, extraCapabilities: [], etag: null }),
    );
    expect(fetch.mock.calls[0][1].headers).toEqual({ Accept: 'application/json' });
    expect(bridge.callsTo('plugin:app|version')).toEqual([]);
  });

  it.each([
    [304, true, true, { kind: 'not-modified' }],
    [404, true, false, { kind: 'unsupported' }],
    [406, true, false, { kind: 'unsupported' }],
    [503, false, true, { kind: 'unavailable' }],
    [304, false, false, { kind: 'not-modified' }],
  ])('status %i (negotiated %s, 503 flag %s) gives %o', async (status, negotiated, on503, want) => {
    answerWith(() => new Response(null, { status }));
    await expect(
      fetchConditionalDocument(manifestRequest({ negotiated, unavailableOn503: on503 })),
    ).resolves.toEqual(want);
  });

  it.each([
    [404, false, true],
    [406, false, true],
    [503, true, false],
    [500, true, true],
    [201, true, true],
    [204, true, true],
  ])('status %i (negotiated %s, 503 flag %s) fails', async (status, negotiated, on503) => {
    answerWith(() => new Response(null, { status }));
    await expect(
      fetchConditionalDocument(manifestRequest({ negotiated, unavailableOn503: on503 })),
    ).rejects.toThrow(`Fetch playback manifest (dog) failed: ${status}`);
  });

  it('names a document without an id on its own', async () => {
    answerWith(() => new Response(null, { status: 500 }));
    await expect(
      fetchConditionalDocument(manifestRequest({ document: 'Wellness config', id: null })),
    ).rejects.toThrow(/^Fetch Wellness config failed: 500$/);
  });

  it.each([null, '', '   '])('a 200 with ETag %j is refused', async (etag) => {
    answerWith(document200('{"species":"dog"}', etag));
    await expect(fetchConditionalDocument(manifestRequest())).rejects.toThrow(
      'Fetch playback manifest (dog) missing ETag',
    );
  });

  it('a good document is updated with its trimmed tag', async () => {
    answerWith(document200('{"species":"dog"}', '  W/"v7" '));
    await expect(fetchConditionalDocument(manifestRequest())).resolves.toEqual({
      kind: 'updated',
      document: { species: 'dog' },
      etag: 'W/"v7"',
    });
  });

  it.each([
    ['{"species":"cat"}', 'species-mismatch', { species: 'cat' }],
    ['{"kind":"manifest"}', 'wire-invalid', { species: null }],
    ['{"species":', 'wire-invalid', { species: null }],
  ])('%s is rejected as %s with its tag', async (body, reason, identity) => {
    answerWith(document200(body));
    await expect(fetchConditionalDocument(manifestRequest())).resolves.toEqual({
      kind: 'rejected',
      etag: '"v7"',
      reason,
      identity,
    });
  });

  it("an unversioned document's check failure is the failure", async () => {
    answerWith(document200('{"version":"x"}'));
    const invalid = new Error('Fetch active resource config (dog) species mismatch');
    const check = () => {
      throw invalid;
    };
    await expect(fetchConditionalDocument(manifestRequest({ check }))).rejects.toBe(invalid);
  });

  describe('when the exchange fails', () => {
    beforeEach(() => {
      vi.useFakeTimers();
    });

    it.each(['headers', 'body'] as const)(
      'waiting 10 s for the %s times out and clears up',
      async (stage) => {
        hangingFetch(stage);
        const outcome = rejection(fetchConditionalDocument(manifestRequest()));
        await vi.advanceTimersByTimeAsync(9_999);
        expect(vi.getTimerCount()).toBe(1);
        await vi.advanceTimersByTimeAsync(1);
        expect((await outcome).message).toBe('Playback manifest request timed out.');
        expect(vi.getTimerCount()).toBe(0);
      },
    );

    it.each(['headers', 'body'] as const)(
      "the caller's abort while waiting for the %s is a cancellation",
      async (stage) => {
        hangingFetch(stage);
        const caller = new AbortController();
        const request = manifestRequest({ signal: caller.signal });
        const outcome = rejection(fetchConditionalDocument(request));
        await vi.advanceTimersByTimeAsync(3_000);
        caller.abort();
        expect((await outcome).message).toBe('Playback manifest request cancelled.');
        expect(vi.getTimerCount()).toBe(0);
      },
    );

    it('an already aborted caller gets a cancellation', async () => {
      const fetch = hangingFetch('headers');
      const caller = new AbortController();
      caller.abort();
      await expect(
        fetchConditionalDocument(manifestRequest({ signal: caller.signal })),
      ).rejects.toThrow('Playback manifest request cancelled.');
      expect(fetch.mock.calls[0][1].signal?.aborted).toBe(true);
    });

    it('a network failure is logged and reported as unreachable', async () => {
      const warned = vi.spyOn(console, 'warn').mockImplementation(() => {});
      const offline = new TypeError('Failed to fetch');
      vi.stubGlobal('fetch', vi.fn(() => Promise.reject(offline)));
      await expect(fetchConditionalDocument(manifestRequest())).rejects.toThrow(
        'Could not reach the server for the playback manifest.',
      );
      expect(warned).toHaveBeenCalledWith('[pet:playback-manifest] network error:', offline);
      expect(vi.getTimerCount()).toBe(0);
    });

    it('a release build without an https address is unreachable, without fetching', async () => {
      vi.spyOn(console, 'warn').mockImplementation(() => {});
      vi.spyOn(console, 'error').mockImplementation(() => {});
      vi.stubEnv('VITE_BUILD_CHANNEL', 'prod');
      vi.stubEnv('VITE_API_BASE_URL', 'http://127.0.0.1:8787');
      const fetch = hangingFetch('headers');
      await expect(fetchConditionalDocument(manifestRequest())).rejects.toThrow(
        'Could not reach the server for the playback manifest.',
      );
      expect(fetch).not.toHaveBeenCalled();
    });
  });
});
