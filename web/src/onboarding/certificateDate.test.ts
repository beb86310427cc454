import { describe, expect, it } from 'vitest';

import { certificateDateText } from './certificateDate';

describe('certificate date', () => {
  const date = new Date(2026, 11, 6);

  it('writes English as a short month, day and year in lower case', () => {
    expect(certificateDateText(date, 'en')).toBe('dec 6, 2026');
  });

  it('spaces the Japanese long date after its year and month', () => {
    expect(certificateDateText(date, 'ja')).toBe('2026年 12月 6日');
  });

  it('uses the long date of other locales', () => {
    expect(certificateDateText(date, 'ko')).toBe(
      new Intl.DateTimeFormat('ko', { dateStyle: 'long' }).format(date),
    );
  });
});
