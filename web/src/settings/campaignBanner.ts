// The campaign banner of the general settings: the back end's banner, checked, with its picture
// kept in the page database per back-end address so it shows at once next time.
import { z } from 'zod';

import { apiBaseUrl, apiFetch } from '../frame/api';
import { pageDatabases } from '../frame/storage/keys';
import { openPageDatabase } from '../frame/storage/pageDatabase';

export interface Banner {
  image_url: string;
  target_url: string;
}

export interface CachedBanner {
  config: Banner;
  bytes: ArrayBuffer;
  contentType: string;
}

const PICTURE_NAME = /^[a-f0-9]{8}-(?:[a-f0-9]{4}-){3}[a-f0-9]{12}\.(?:png|gif)$/;
const httpsAddress = z
  .string()
  .transform((value) => value.trim())
  .refine((value) => value.toLowerCase().startsWith('https://'));

const bannerSchema = z.object({ image_url: httpsAddress, target_url: httpsAddress });
const answerSchema = z.object({ banner: bannerSchema.nullable() });

// The picture's file name: the last segment of its path, decoded; null when it is not one of
// ours (a UUID with ".png" or ".gif").
export function bannerPictureName(imageUrl: string): string | null {
  let segment: string;
  try {
    const path = new URL(imageUrl).pathname;
    segment = decodeURIComponent(path.slice(path.lastIndexOf('/') + 1));
  } catch {
    return null;
  }
  return PICTURE_NAME.test(segment) ? segment : null;
}

// The banner when it passes every check, else null.
export function checkBanner(value: unknown): Banner | null {
  const parsed = bannerSchema.safeParse(value);
  if (!parsed.success || bannerPictureName(parsed.data.image_url) === null) {
    return null;
  }
  return parsed.data;
}

export function checkCachedBanner(value: unknown): CachedBanner | null {
  if (typeof value !== 'object' || value === null) {
    return null;
  }
  const record = value as Partial<CachedBanner>;
  const config = checkBanner(record.config);
  if (
    config === null ||
    // By its tag, not instanceof: a stored buffer may come from another realm.
    Object.prototype.toString.call(record.bytes) !== '[object ArrayBuffer]' ||
    record.bytes === undefined ||
    record.bytes.byteLength === 0 ||
    typeof record.contentType !== 'string'
  ) {
    return null;
  }
  return { config, bytes: record.bytes, contentType: record.contentType };
}

export async function fetchBanner(signal: AbortSignal): Promise<Banner | null> {
  const response = await apiFetch('/api/campaign-banner', {
    cache: 'no-store',
    headers: { Accept: 'application/json' },
    signal,
  });
  if (!response.ok) {
    throw new Error(`campaign banner: ${response.status}`);
  }
  const answer = answerSchema.safeParse(await response.json());
  if (!answer.success) {
    throw new Error('campaign banner: unexpected answer');
  }
  return answer.data.banner === null ? null : checkBanner(answer.data.banner);
}

export async function fetchBannerPicture(
  banner: Banner,
  signal: AbortSignal,
): Promise<{ bytes: ArrayBuffer; contentType: string }> {
  const name = bannerPictureName(banner.image_url);
  if (name === null) {
    throw new Error('campaign banner: unexpected picture name');
  }
  const response = await apiFetch(`/api/campaign-banner/assets/${encodeURIComponent(name)}`, {
    signal,
  });
  if (!response.ok) {
    throw new Error(`campaign banner picture: ${response.status}`);
  }
  const bytes = await response.arrayBuffer();
  if (bytes.byteLength === 0) {
    throw new Error('campaign banner picture: empty');
  }
  return { bytes, contentType: response.headers.get('Content-Type') ?? 'image/png' };
}

// The server banner's target with where it was opened from. The account's uid is never added
// (and one the banner carries is removed): it would reach an outside site and its logs.
export function campaignTarget(targetUrl: string): string {
  const url = new URL(targetUrl);
  url.searchParams.set('source', 'settings_banner');
  url.searchParams.delete('firebase_uid');
  return url.toString();
}

// The page database keeps one record per back-end base address.
export interface BannerCache {
  read(key: string): Promise<CachedBanner | null>;
  write(key: string, record: CachedBanner): Promise<void>;
}

function openDatabase(factory: IDBFactory | undefined): Promise<IDBDatabase> {
  const { name, version, stores } = pageDatabases.campaignBanners;
  return openPageDatabase(factory, name, version, (database) => {
    for (const store of stores) {
      if (!database.objectStoreNames.contains(store)) {
        database.createObjectStore(store);
      }
    }
  });
}

function inStore<T>(
  factory: IDBFactory | undefined,
  mode: IDBTransactionMode,
  act: (store: IDBObjectStore) => IDBRequest,
): Promise<T> {
  return openDatabase(factory).then(
    (database) =>
      new Promise<T>((resolve, reject) => {
        const transaction = database.transaction(pageDatabases.campaignBanners.stores[0], mode);
        const request = act(transaction.objectStore(pageDatabases.campaignBanners.stores[0]));
        transaction.oncomplete = () => {
          database.close();
          resolve(request.result as T);
        };
        transaction.onerror = () => {
          database.close();
          reject(transaction.error);
        };
      }),
  );
}

export function pageDatabaseBannerCache(
  factory: IDBFactory | undefined = globalThis.indexedDB,
): BannerCache {
  return {
    read: async (key) =>
      checkCachedBanner(await inStore<unknown>(factory, 'readonly', (store) => store.get(key))),
    write: async (key, record) => {
      await inStore<unknown>(factory, 'readwrite', (store) => store.put(record, key));
    },
  };
}

export type ShownBanner =
  | { kind: 'unknown' }
  | { kind: 'builtin' }
  | { kind: 'server'; picture: Blob; targetUrl: string };

// What to show, step by step: the cached banner (or the built-in one) at once, then the back
// end's banner when it differs. Every failure is silent; what is shown stays.
export async function loadCampaignBanner(
  show: (banner: ShownBanner) => void,
  signal: AbortSignal,
  cache: BannerCache = pageDatabaseBannerCache(),
  key: string = apiBaseUrl(),
): Promise<void> {
  let cached: CachedBanner | null = null;
  try {
    cached = await cache.read(key);
  } catch {
    cached = null;
  }
  if (signal.aborted) {
    return;
  }
  show(
    cached === null
      ? { kind: 'builtin' }
      : {
          kind: 'server',
          picture: new Blob([cached.bytes], { type: cached.contentType }),
          targetUrl: cached.config.target_url,
        },
  );
  try {
    const banner = await fetchBanner(signal);
    if (banner === null || signal.aborted) {
      return;
    }
    if (cached !== null && cached.config.image_url === banner.image_url) {
      if (cached.config.target_url !== banner.target_url) {
        await cache.write(key, { ...cached, config: banner });
        show({
          kind: 'server',
          picture: new Blob([cached.bytes], { type: cached.contentType }),
          targetUrl: banner.target_url,
        });
      }
      return;
    }
    const picture = await fetchBannerPicture(banner, signal);
    await cache.write(key, { config: banner, ...picture });
    if (!signal.aborted) {
      show({
        kind: 'server',
        picture: new Blob([picture.bytes], { type: picture.contentType }),
        targetUrl: banner.target_url,
      });
    }
  } catch {
    // Silent by design: the cached or built-in banner stays.
  }
}
