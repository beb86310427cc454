// The account's last live catalog, per locale, in local storage.
import { z } from 'zod';

import { frameKeys, localArea, type StorageArea } from '../frame/storage';
import { type AdoptionCatalog, adoptionCatalogSchema } from './catalog';

const v3Entry = z.object({ schema: z.literal(3), catalog: adoptionCatalogSchema });
const v2Entry = z.object({ schema: z.literal(2), catalog: adoptionCatalogSchema });

type Parsed = { kind: 'absent' } | { kind: 'invalid' } | { kind: 'ok'; catalog: AdoptionCatalog };

function parse(text: string | null, schema: typeof v3Entry | typeof v2Entry): Parsed {
  if (text === null) {
    return { kind: 'absent' };
  }
  try {
    const result = schema.safeParse(JSON.parse(text));
    return result.success ? { kind: 'ok', catalog: result.data.catalog } : { kind: 'invalid' };
  } catch {
    return { kind: 'invalid' };
  }
}

function keysOf(uid: string, locale: string): { current: string; previous: string } | null {
  const trimmed = uid.trim();
  if (trimmed === '') {
    return null;
  }
  return {
    current: frameKeys.adoptionCatalog(trimmed, locale),
    previous: frameKeys.adoptionCatalogV2(trimmed, locale),
  };
}

function drop(area: StorageArea, keys: { current: string; previous: string }): void {
  console.warn('[adoption] dropping invalid account catalog cache:', keys.current);
  area.remove(keys.current);
  area.remove(keys.previous);
}

export function writeCachedCatalog(
  uid: string,
  locale: string,
  catalog: AdoptionCatalog,
  area: StorageArea = localArea,
): void {
  const keys = keysOf(uid, locale);
  if (keys === null) {
    return;
  }
  area.write(
    keys.current,
    JSON.stringify({ schema: 3, catalog }),
    '[adoption] failed to cache account catalog',
  );
}

// The cached catalog, or null. An entry of the previous format moves to the current key; an
// entry that fails its check takes both keys with it.
export function readCachedCatalog(
  uid: string,
  locale: string,
  area: StorageArea = localArea,
): AdoptionCatalog | null {
  const keys = keysOf(uid, locale);
  if (keys === null) {
    return null;
  }
  const current = parse(area.read(keys.current), v3Entry);
  if (current.kind === 'ok') {
    return current.catalog;
  }
  if (current.kind === 'invalid') {
    drop(area, keys);
    return null;
  }
  const previous = parse(area.read(keys.previous), v2Entry);
  if (previous.kind === 'absent') {
    return null;
  }
  if (previous.kind === 'invalid') {
    drop(area, keys);
    return null;
  }
  writeCachedCatalog(uid, locale, previous.catalog, area);
  area.remove(keys.previous);
  return previous.catalog;
}

// After the account's pet list was read again: the cached list of adopted companions follows
// the account's adopted pets, in their order.
export function syncCachedAdoptedIds(
  uid: string,
  locale: string,
  adoptedIds: readonly string[],
  area: StorageArea = localArea,
): void {
  const cached = readCachedCatalog(uid, locale, area);
  if (cached === null) {
    return;
  }
  const current = cached.viewer.adoptedCompanionIds;
  if (current.length === adoptedIds.length && current.every((id, i) => id === adoptedIds[i])) {
    return;
  }
  writeCachedCatalog(
    uid,
    locale,
    { ...cached, viewer: { ...cached.viewer, adoptedCompanionIds: [...adoptedIds] } },
    area,
  );
}
