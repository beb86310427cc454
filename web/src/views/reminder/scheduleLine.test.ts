// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';

import { scheduleLine } from './scheduleLine';

const texts = {
  today: ({ day, time }: { day: string; time: string }) => `${day}  Today ${time}`,
  otherDay: ({ day, time }: { day: string; time: string }) => `${day} ${time}`,
};
const twelveHour = { localeTag: 'en-US', twelveHourClock: true };
const dayClock = { localeTag: 'en-US', twelveHourClock: false };

describe('the schedule line', () => {
  it.each([
    ['today, 12-hour clock', new Date(2026, 11, 17, 9, 5), twelveHour, 'Dec 17  Today 9:05 AM'],
    ['another day', new Date(2026, 11, 16, 23, 59), twelveHour, 'Dec 16 11:59 PM'],
    ['today, 24-hour clock', new Date(2026, 11, 17, 21, 30), dayClock, 'Dec 17  Today 21:30'],
  ])('%s', (_name, at, system, expected) => {
    const now = new Date(2026, 11, 17, 12, 0);
    expect(scheduleLine(at.toISOString(), now, texts, system, 'en')).toBe(expected);
  });

  it('is empty for a trigger that is not a time', () => {
    expect(scheduleLine('soon', new Date(), texts, twelveHour, 'en')).toBe('');
  });
});
