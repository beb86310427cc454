// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import { resourceConfig } from '../testing/fixtures';
import { fetchActiveResourceConfig } from './fetchActiveResourceConfig';

function answer(status: number, body: unknown, headers: Record<string, string> = { ETag: ' "v2" ' }) {
  const fetch = vi.fn(async (_url: string, _init: RequestInit) =>
    new Response(status === 304 ? null : JSON.stringify(body), { status, headers }),
  );
  vi.stubGlobal('fetch', fetch);
  return fetch;
}

describe('fetchActiveResourceConfig', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = createFakeBridge();
    bridge.handle('plugin:app|version', () => '1.4.0');
  });
  afterEach(() => {
    bridge.uninstall();
    vi.unstubAllGlobals();
  });

  it('asks conditionally without the HTTP cache and answers the configuration with the trimmed ETag', async () => {
    const fetch = answer(200, resourceConfig('dog'));
    const result = await fetchActiveResourceConfig('dog', { etag: '"v1"' });
    expect(result).toEqual({ kind: 'updated', config: resourceConfig('dog'), etag: '"v2"' });
    const [url, init] = fetch.mock.calls[0];
    expect(url).toMatch(/\/api\/resource-config\/dog$/);
    expect(init.cache).toBe('no-store');
    expect(init.headers).toMatchObject({
      Accept: 'application/json',
      'If-None-Match': '"v1"',
      'X-App-Version': '1.4.0',
    });
  });

  it('answers not-modified for 304', async () => {
    answer(304, null);
    await expect(fetchActiveResourceConfig('cat', { etag: '"v1"' })).resolves.toEqual({
      kind: 'not-modified',
    });
  });

  it.each<[string, number, unknown, Record<string, string> | undefined, string]>([
    ['another status', 404, {}, undefined, 'Fetch active resource config (cat) failed: 404'],
    ['no ETag', 200, resourceConfig('cat'), {}, 'Fetch active resource config (cat) missing ETag'],
    ['another species', 200, resourceConfig('dog'), undefined, 'Fetch active resource config (cat) species mismatch'],
    [
      'a whole-record rule broken',
      200,
      { ...resourceConfig('cat'), resources: { ...resourceConfig('cat').resources, daily: { ...resourceConfig('cat').resources.daily, playback: { behaviorPhrases: [{ phraseId: 'x', videoSlots: ['nope'] }] } } } },
      undefined,
      'behavior phrase references unselected Daily video slot nope',
    ],
  ])('fails on %s', async (_, status, body, headers, text) => {
    answer(status, body, headers);
    await expect(fetchActiveResourceConfig('cat')).rejects.toThrow(text);
  });
});
