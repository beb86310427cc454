// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';

import { builtInCatalog } from './catalog';
import { readCachedCatalog, syncCachedAdoptedIds, writeCachedCatalog } from './catalogCache';

const catalog = { ...builtInCatalog(), viewer: { adoptedCompanionIds: ['a'] } };
const v3 = 'adoption-catalog:u1:v3:en';
const v2 = 'adoption-catalog:u1:v2:en';

describe('account catalog cache', () => {
  afterEach(() => {
    window.localStorage.clear();
    vi.restoreAllMocks();
  });

  it('writes under the trimmed uid and reads back', () => {
    writeCachedCatalog(' u1 ', 'en', catalog);
    expect(JSON.parse(window.localStorage.getItem(v3) ?? '')).toEqual({ schema: 3, catalog });
    expect(readCachedCatalog('u1', 'en')).toEqual(catalog);
    expect(readCachedCatalog('u1', 'ja')).toBeNull();
  });

  it('keeps nothing for an empty uid', () => {
    writeCachedCatalog('  ', 'en', catalog);
    expect(window.localStorage.length).toBe(0);
    expect(readCachedCatalog('', 'en')).toBeNull();
  });

  it('moves a previous-format entry to the current key', () => {
    window.localStorage.setItem(v2, JSON.stringify({ schema: 2, catalog }));
    expect(readCachedCatalog('u1', 'en')).toEqual(catalog);
    expect(window.localStorage.getItem(v2)).toBeNull();
    expect(JSON.parse(window.localStorage.getItem(v3) ?? '')).toEqual({ schema: 3, catalog });
  });

  it.each([
    ['a current entry with the wrong schema', v3, { schema: 2, catalog }],
    ['a current entry with a broken catalog', v3, { schema: 3, catalog: { companions: [{}] } }],
    ['a previous entry with the wrong schema', v2, { schema: 3, catalog }],
    ['unreadable text', v3, '{not json'],
  ])('drops both keys for %s', (_, key, value) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    window.localStorage.setItem(v2, JSON.stringify({ schema: 2, catalog }));
    window.localStorage.setItem(key, typeof value === 'string' ? value : JSON.stringify(value));
    if (key === v2) {
      window.localStorage.removeItem(v3);
    }
    expect(readCachedCatalog('u1', 'en')).toBeNull();
    expect(window.localStorage.getItem(v3)).toBeNull();
    expect(window.localStorage.getItem(v2)).toBeNull();
    expect(warn).toHaveBeenCalledWith('[adoption] dropping invalid account catalog cache:', v3);
  });

  it('rewrites the adopted list only when it differs', () => {
    writeCachedCatalog('u1', 'en', catalog);
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    syncCachedAdoptedIds('u1', 'en', ['a']);
    expect(setItem).not.toHaveBeenCalled();
    syncCachedAdoptedIds('u1', 'en', ['b', 'a']);
    expect(readCachedCatalog('u1', 'en')?.viewer.adoptedCompanionIds).toEqual(['b', 'a']);
  });
});
