import { describe, expect, it } from 'vitest';

import type { LocaleCode } from './localeManifest';
import { createTranslationCache, messageAt, type Message, translationsFor } from './translations';

const english = {
  top: 'Top',
  pets: { count: '{n} {{pet|pets}}', title: 'Pets' },
  deep: { inner: { leaf: 'Leaf' } },
};
type Fixture = {
  top: Message;
  pets: { count: Message; title: Message };
  deep: { inner: { leaf: Message } };
};
const overrides: Record<LocaleCode, object> = {
  en: {},
  ja: { pets: { title: 'ペット' } },
  ko: { top: '맨 위', deep: { inner: {} } },
  es: {},
};

describe('translations with English fallback', () => {
  const translate = createTranslationCache<Fixture>(english, overrides);

  it.each([
    ['ko', (t: Fixture) => t.top(), '맨 위'],
    ['ko', (t: Fixture) => t.pets.title(), 'Pets'],
    ['ko', (t: Fixture) => t.deep.inner.leaf(), 'Leaf'],
    ['ja', (t: Fixture) => t.pets.title(), 'ペット'],
    ['ja', (t: Fixture) => t.top(), 'Top'],
    // A text Japanese does not override keeps English plural rules.
    ['ja', (t: Fixture) => t.pets.count({ n: 1 }), '1 pet'],
  ] as const)('%s: %s gives %s', (locale, read, expected) => {
    expect(read(translate(locale))).toBe(expected);
  });

  it('builds each locale once', () => {
    expect(translate('ko')).toBe(translate('ko'));
    expect(translate('ko').pets).toBe(translate('en').pets);
  });

  it('finds messages by dotted key', () => {
    expect(messageAt(translate('ja'), 'pets.title')?.()).toBe('ペット');
    expect(messageAt(translate('ja'), 'pets.missing')).toBeUndefined();
    expect(messageAt(translate('ja'), 'pets')).toBeUndefined();
  });

  it.each([
    ['en', 'Reload'],
    ['ja', '再読み込み'],
    ['ko', '다시 불러오기'],
    ['es', 'Reload'],
  ] as const)('the frame texts in %s', (locale, reload) => {
    expect(translationsFor(locale).ui.viewLoad.reload()).toBe(reload);
  });
});
