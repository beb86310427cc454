import { describe, expect, it } from 'vitest';

import { LOCALE_MANIFEST } from './localeManifest';
import {
  listSelectableLocales,
  localeNativeName,
  normalizeLocaleTag,
  resolveDisplayLocale,
} from './localeTag';

describe('locale tags', () => {
  it('reads the manifest the native side compiles in, in its order', () => {
    expect(LOCALE_MANIFEST.defaultLocale).toBe('en');
    expect(LOCALE_MANIFEST.locales.map(([code]) => code)).toEqual(['en', 'ja', 'ko', 'es']);
    expect(localeNativeName('ko')).toBe('한국어');
  });

  it.each([
    ['ja_JP', 'ja', 'ja'],
    ['KO-kr', 'ko', 'ko'],
    ['  es-419 ', 'es', 'en'],
    ['fr-CA', 'en', 'en'],
    ['', 'en', 'en'],
    [42, 'en', 'en'],
    [null, 'en', 'en'],
  ])('%j normalises to %s and shows %s', (tag, normalized, shown) => {
    expect(normalizeLocaleTag(tag)).toBe(normalized);
    expect(resolveDisplayLocale(tag)).toBe(shown);
  });

  it.each([false, true])('selectable locales with preview %s are the released ones', (preview) => {
    expect(listSelectableLocales(preview)).toEqual(['en', 'ja', 'ko']);
  });
});
