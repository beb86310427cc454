// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { fetchWellnessConfig } from './fetchConfig';
import { DEFAULT_WELLNESS_CONFIG } from './schema';

const body = (config: unknown = DEFAULT_WELLNESS_CONFIG) => JSON.stringify({ version: 3, config });
let fetchMock: ReturnType<typeof vi.fn>;

function answer(status: number, text = '', etag: string | null = '"v3"') {
  fetchMock.mockResolvedValueOnce(
    new Response(status === 304 ? null : text, { status, headers: etag === null ? {} : { ETag: etag } }),
  );
}

beforeEach(() => {
  fetchMock = vi.fn();
  vi.stubGlobal('fetch', fetchMock);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const signal = () => new AbortController().signal;

describe('fetching the wellness configuration', () => {
  it('sends the known tag as If-None-Match and reads 304 as not modified', async () => {
    answer(304);
    await expect(fetchWellnessConfig('"v3"', signal())).resolves.toEqual({ kind: 'not-modified' });
    const [url, init] = fetchMock.mock.calls[0] as [string, RequestInit];
    expect(url).toMatch(/\/api\/wellness-config$/);
    expect(init.headers).toMatchObject({ Accept: 'application/json', 'If-None-Match': '"v3"' });
  });

  it('reads a 200 with the known tag as not modified, and one with a new tag as an update', async () => {
    answer(200, body());
    await expect(fetchWellnessConfig('"v3"', signal())).resolves.toEqual({ kind: 'not-modified' });
    answer(200, body());
    await expect(fetchWellnessConfig(null, signal())).resolves.toMatchObject({
      kind: 'updated',
      etag: '"v3"',
      answer: { version: 3, config: DEFAULT_WELLNESS_CONFIG },
    });
  });

  it.each<[string, () => void, string | RegExp]>([
    ['another status', () => answer(500, body()), 'Fetch Wellness config failed: 500'],
    ['no tag', () => answer(200, body(), null), 'Fetch Wellness config missing ETag'],
    [
      'weights adding up to 99',
      () => answer(200, body({ ...DEFAULT_WELLNESS_CONFIG, triggerWeights: { stretch: 39, 'drink-water': 40, 'co-breathe': 20 } })),
      /enabled event trigger weights must add up to 100/,
    ],
    ['a network error', () => fetchMock.mockRejectedValueOnce(new TypeError('down')), 'Could not reach the server to fetch Wellness config.'],
  ])('fails on %s', async (_, arrange, message) => {
    arrange();
    await expect(fetchWellnessConfig(null, signal())).rejects.toThrow(message);
  });

  it('names an outside abort as cancelled', async () => {
    const controller = new AbortController();
    fetchMock.mockImplementationOnce((_url: string, init: RequestInit) => {
      controller.abort();
      return Promise.reject(init.signal?.reason ?? new Error('aborted'));
    });
    await expect(fetchWellnessConfig(null, controller.signal)).rejects.toThrow('Wellness config request cancelled.');
  });
});
