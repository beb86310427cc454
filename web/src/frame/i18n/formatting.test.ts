// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';

import {
  dateTimeFormatter,
  formatDateTime,
  formatNumber,
  localeTagWithSystemRegion,
} from './formatting';

const AFTERNOON = new Date(Date.UTC(2024, 0, 5, 15, 30));
const TIME: Intl.DateTimeFormatOptions = { hour: 'numeric', minute: '2-digit', timeZone: 'UTC' };

describe('formatting', () => {
  it.each([
    ['ja', 'en-US', 'ja-US'],
    ['ko', 'de-DE', 'ko-DE'],
    ['en', 'fr', 'en'],
  ] as const)('%s on a system in %s formats as %s', (locale, system, expected) => {
    expect(localeTagWithSystemRegion(locale, { localeTag: system, twelveHourClock: false })).toBe(
      expected,
    );
  });

  it.each([
    // locale, system locale, twelve-hour system clock, hour cycle, time shown
    ['ko', 'ko-KR', true, /^h12$/, /(^|\D)3:30/],
    ['ko', 'ko-KR', false, /^h23$/, /15:30/],
    // The clock comes from the system, not from the locale's own habit.
    ['en', 'en-US', false, /^h23$/, /15:30/],
    ['ja', 'ja-JP', true, /^h1[12]$/, /(^|\D)3:30/],
  ] as const)(
    'a %s time on a %s system (twelve-hour %s)',
    (locale, system, twelve, cycle, shown) => {
      const systemFormats = { localeTag: system, twelveHourClock: twelve };
      expect(dateTimeFormatter(TIME, systemFormats, locale).resolvedOptions().hourCycle).toMatch(
        cycle,
      );
      expect(formatDateTime(AFTERNOON, TIME, systemFormats, locale)).toMatch(shown);
    },
  );

  it('reads date texts, and gives nothing for one that is not a date', () => {
    const system = { localeTag: 'en-US', twelveHourClock: false };
    expect(formatDateTime('2024-01-05T15:30:00Z', TIME, system, 'en')).toBe('15:30');
    expect(formatDateTime('tomorrow-ish', TIME, system, 'en')).toBe('');
  });

  it.each([
    ['en-US', '1,234.5'],
    // English as written in Germany.
    ['de-DE', '1.234,5'],
  ])('numbers in English on a %s system', (system, expected) => {
    expect(formatNumber(1234.5, {}, { localeTag: system, twelveHourClock: false }, 'en')).toBe(
      expected,
    );
  });
});
