// @vitest-environment jsdom
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import {
  type BannerCache,
  type CachedBanner,
  campaignTarget,
  checkBanner,
  loadCampaignBanner,
  pageDatabaseBannerCache,
  type ShownBanner,
} from './campaignBanner';

const PICTURE = '0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0.png';
const banner = (target = 'https://example.com/win', image = `https://cdn.example.com/b/${PICTURE}`) => ({
  image_url: image,
  target_url: target,
});

describe('banner checks', () => {
  it.each<[string, unknown, boolean]>([
    ['a banner of ours', banner(), true],
    ['https in any letter case, with spaces trimmed', banner(' HTTPS://example.com/x '), true],
    ['a picture over plain http', banner(undefined, `http://cdn.example.com/${PICTURE}`), false],
    ['a target over plain http', banner('http://example.com/win'), false],
    ['a picture name that is not ours', banner(undefined, 'https://cdn.example.com/x.png'), false],
    ['a jpeg picture', banner(undefined, `https://cdn.example.com/${PICTURE.replace('png', 'jpg')}`), false],
    ['an encoded picture name', banner(undefined, `https://cdn.example.com/${PICTURE.replace('-', '%2D')}`), true],
    ['no target', { image_url: banner().image_url }, false],
  ])('%s', (_, value, ok) => {
    expect(checkBanner(value) !== null).toBe(ok);
  });

  it('adds the source to a server target and never carries an account uid', () => {
    expect(campaignTarget('https://example.com/win?firebase_uid=old&x=1')).toBe(
      'https://example.com/win?x=1&source=settings_banner',
    );
  });
});

describe('loading the banner', () => {
  let answers: (() => Response)[];
  let urls: string[];

  beforeEach(() => {
    answers = [];
    urls = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string) => {
        urls.push(url);
        const next = answers.shift();
        if (next === undefined) {
          throw new TypeError('Failed to fetch');
        }
        return next();
      }),
    );
  });
  afterEach(() => vi.unstubAllGlobals());

  function memoryCache(initial: CachedBanner | null = null) {
    let record = initial;
    const writes: CachedBanner[] = [];
    const cache: BannerCache = {
      read: async () => record,
      write: async (_, next) => {
        record = next;
        writes.push(next);
      },
    };
    return { cache, writes };
  }
  const cachedRecord = (config = banner()): CachedBanner => ({
    config,
    bytes: new Uint8Array([1, 2, 3]).buffer,
    contentType: 'image/png',
  });
  const json = (body: unknown) => () => new Response(JSON.stringify(body));
  const picture = () => new Response(new Uint8Array([9, 9]), { headers: { 'Content-Type': 'image/gif' } });

  async function load(cache: BannerCache) {
    const shown: ShownBanner[] = [];
    await loadCampaignBanner((next) => shown.push(next), new AbortController().signal, cache, 'key');
    return shown.map((next) => (next.kind === 'server' ? `server ${next.targetUrl}` : next.kind));
  }

  it('shows the built-in banner, then fetches, caches and shows the new one', async () => {
    const { cache, writes } = memoryCache();
    answers.push(json({ banner: banner() }), picture);
    expect(await load(cache)).toEqual(['builtin', 'server https://example.com/win']);
    expect(urls[1]).toMatch(new RegExp(`/api/campaign-banner/assets/${PICTURE}$`));
    expect(writes.map((w) => [w.contentType, w.bytes.byteLength])).toEqual([['image/gif', 2]]);
  });

  it('rewrites only the target when the picture is unchanged, without downloading it', async () => {
    const { cache, writes } = memoryCache(cachedRecord());
    answers.push(json({ banner: banner('https://example.com/new') }));
    expect(await load(cache)).toEqual([
      'server https://example.com/win',
      'server https://example.com/new',
    ]);
    expect(urls).toHaveLength(1);
    expect(writes[0].config.target_url).toBe('https://example.com/new');
    expect(writes[0].bytes.byteLength).toBe(3);
  });

  it.each<[string, (() => Response)[]]>([
    ['a plain-http banner', [json({ banner: banner(undefined, `http://cdn.example.com/${PICTURE}`) })]],
    ['no banner', [json({ banner: null })]],
    ['a failed request', [() => new Response('', { status: 500 })]],
    ['a picture that fails', [json({ banner: banner(undefined, `https://cdn.example.com/b/${PICTURE.replace('0f', '1f')}`) }), () => new Response('', { status: 404 })]],
  ])('keeps the cached banner on %s', async (_, steps) => {
    const { cache, writes } = memoryCache(cachedRecord());
    answers.push(...steps);
    expect(await load(cache)).toEqual(['server https://example.com/win']);
    expect(writes).toEqual([]);
  });
});

describe('the page database cache', () => {
  it('keeps one checked record per base address and ignores a damaged one', async () => {
    const factory = new IDBFactory();
    const cache = pageDatabaseBannerCache(factory);
    expect(await cache.read('https://api.example.com')).toBeNull();
    const record = { config: banner(), bytes: new Uint8Array([1]).buffer, contentType: 'image/png' };
    await cache.write('https://api.example.com', record);
    expect((await cache.read('https://api.example.com'))?.config).toEqual(banner());
    expect(await cache.read('https://other.example.com')).toBeNull();
    await cache.write('https://api.example.com', { ...record, bytes: new ArrayBuffer(0) });
    expect(await cache.read('https://api.example.com')).toBeNull();
  });
});
