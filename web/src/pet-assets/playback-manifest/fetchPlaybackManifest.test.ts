// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import { HASH_A, HASH_B, manifest, RELEASE_A } from '../testing/fixtures';
import { fetchPlaybackManifest } from './fetchPlaybackManifest';

function answer(status: number, body: string | null, etag: string | null = '"m1"') {
  const fetch = vi.fn(
    async (_url: string, _init: RequestInit) =>
      new Response(body, { status, headers: etag === null ? {} : { ETag: etag } }),
  );
  vi.stubGlobal('fetch', fetch);
  return fetch;
}

const NULL_IDENTITY = { releaseId: null, contentHash: null, manifestHash: null };

describe('fetchPlaybackManifest', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = createFakeBridge({ label: 'pet' });
    bridge.handle('plugin:app|version', () => '1.4.0');
  });
  afterEach(() => {
    bridge.uninstall();
    vi.unstubAllGlobals();
  });

  it('sends the ETag and both manifest capabilities once, and answers an accepted manifest', async () => {
    const fetch = answer(200, JSON.stringify(manifest('dog')));
    await expect(fetchPlaybackManifest('dog', { etag: '"m0"' })).resolves.toEqual({
      kind: 'updated',
      response: manifest('dog'),
      etag: '"m1"',
    });
    const [url, init] = fetch.mock.calls[0];
    expect(url).toMatch(/\/api\/playback-manifest\/dog$/);
    const headers = init.headers as Record<string, string>;
    expect(headers['If-None-Match']).toBe('"m0"');
    const tokens = headers['X-Client-Capabilities'].split(',');
    expect(tokens.filter((token) => token === 'playback-manifest-v1')).toHaveLength(1);
    expect(tokens.at(-1)).toBe('playback-manifest-v2');
  });

  it.each([
    [304, { kind: 'not-modified' }],
    [404, { kind: 'unsupported' }],
    [406, { kind: 'unsupported' }],
    [503, { kind: 'unavailable', status: 503 }],
  ])('answers status %i as %o', async (status, expected) => {
    answer(status, null);
    await expect(fetchPlaybackManifest('cat')).resolves.toEqual(expected);
  });

  it('fails on another status and on a missing ETag', async () => {
    answer(500, '{}');
    await expect(fetchPlaybackManifest('cat')).rejects.toThrow(
      'Fetch playback manifest (cat) failed: 500',
    );
    answer(200, JSON.stringify(manifest('cat')), '  ');
    await expect(fetchPlaybackManifest('cat')).rejects.toThrow(
      'Fetch playback manifest (cat) missing ETag',
    );
  });

  it.each([
    ['a body that is not JSON', 'not json', 'wire-invalid', NULL_IDENTITY],
    [
      'a body that does not validate',
      JSON.stringify({ manifest: { ...manifest('cat').manifest, extra: 1 } }),
      'wire-invalid',
      { releaseId: RELEASE_A, contentHash: HASH_B, manifestHash: HASH_A },
    ],
    [
      'a manifest of another species',
      JSON.stringify(manifest('dog')),
      'species-mismatch',
      { releaseId: RELEASE_A, contentHash: HASH_B, manifestHash: HASH_A },
    ],
  ])('rejects %s with its identity', async (_, body, reason, identity) => {
    answer(200, body);
    await expect(fetchPlaybackManifest('cat')).resolves.toEqual({
      kind: 'rejected',
      etag: '"m1"',
      reason,
      identity,
    });
  });
});
