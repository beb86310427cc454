// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';

import { applyFontProfile } from './fontProfile';

const SPECIAL = [
  'tutorial-title',
  'story',
  'treats-number',
  'reminder',
  'ask-italic',
  'quota',
  'quota-bold',
  'certificate-date',
  'display-serif',
  'hand-alt',
  'treats-description',
];
const JAPANESE_UI =
  '"Source Han Sans JP", "Hiragino Kaku Gothic ProN", "Yu Gothic", Meiryo, "Noto Sans JP", "Noto Sans CJK JP", system-ui, sans-serif';
const LATIN_UI =
  '"Google Sans Flex", "Inter", -apple-system, BlinkMacSystemFont, "Segoe UI", "Noto Sans CJK JP", system-ui, sans-serif';

function variable(name: string): string {
  return document.documentElement.style.getPropertyValue(`--font-${name}`);
}

describe('font profiles', () => {
  it('switching to Japanese sets the special roles, and back to English removes them', () => {
    applyFontProfile('ja', document);
    expect(document.documentElement.lang).toBe('ja');
    expect(document.documentElement.dataset.locale).toBe('ja');
    for (const role of SPECIAL.filter((role) => role !== 'hand-alt')) {
      expect(variable(role), role).toBe(JAPANESE_UI);
    }
    expect(variable('hand-alt')).toBe(variable('hand-write'));
    expect(variable('display')).toBe('"Futehodo Maru Gothic", var(--font-ui)');
    expect(variable('accent')).toBe(JAPANESE_UI);

    applyFontProfile('en', document);
    expect(document.documentElement.lang).toBe('en');
    for (const role of SPECIAL) {
      expect(variable(role), role).toBe('');
    }
    expect(variable('ui')).toBe(LATIN_UI);
    expect(variable('display')).toBe('"Bagel Fat One", var(--font-ui)');
    expect(variable('hand-write')).toBe('"Alex Brush", var(--font-ui)');
    expect(variable('accent')).toBe('"Agbalumo", var(--font-ui)');
    expect(variable('slanted')).toBe('"Google Sans Flex Slanted", var(--font-ui)');
  });

  it('Spanish uses the latin profile and Korean its own', () => {
    applyFontProfile('es', document);
    expect(variable('ui')).toBe(LATIN_UI);
    applyFontProfile('ko', document);
    expect(variable('ui')).toMatch(/^"Source Han Sans KR"/);
    expect(variable('treats-description')).toBe(variable('ui'));
  });
});
