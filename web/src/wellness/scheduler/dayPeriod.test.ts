import { describe, expect, it } from 'vitest';

import { currentPeriodId, type DaySchedule, periodBlocked } from './dayPeriod';

const SCHEDULE: DaySchedule = {
  periods: [
    { id: 'T1', startMinutes: 0, endMinutes: 300 },
    { id: 'T3', startMinutes: 300, endMinutes: 780 },
    { id: 'T6', startMinutes: 780, endMinutes: 1440 },
  ],
  welcome: { enabled: true, durationSeconds: 3600, periods: ['T6'] },
};

// 02:00 local time, in the blocked night.
const NIGHT = new Date(2026, 0, 5, 2, 0);
const HOUR = 3_600_000;

describe('the current day period', () => {
  it.each<[string, DaySchedule, number | null, string]>([
    ['the clock without a welcome', SCHEDULE, null, 'T1'],
    ['the welcome period just after the welcome began', SCHEDULE, NIGHT.getTime() - 1, 'T6'],
    ['the welcome period until its last millisecond', SCHEDULE, NIGHT.getTime() - HOUR + 1, 'T6'],
    ['the clock once the welcome hour is over', SCHEDULE, NIGHT.getTime() - HOUR, 'T1'],
    ['the clock for a welcome that starts later', SCHEDULE, NIGHT.getTime() + 1, 'T1'],
    [
      'the clock when the policy is off',
      { ...SCHEDULE, welcome: { ...SCHEDULE.welcome, enabled: false } },
      NIGHT.getTime(),
      'T1',
    ],
    [
      'the period the policy names',
      { ...SCHEDULE, welcome: { ...SCHEDULE.welcome, periods: ['T3'] } },
      NIGHT.getTime(),
      'T3',
    ],
  ])('is %s', (_name, schedule, welcomeStartedAtMs, expected) => {
    expect(currentPeriodId(schedule, NIGHT, welcomeStartedAtMs)).toBe(expected);
  });

  it('falls back to the first period outside every range, and to none without a schedule', () => {
    const gap = { ...SCHEDULE, periods: SCHEDULE.periods.slice(1) };
    expect(currentPeriodId(gap, NIGHT, null)).toBe('T3');
    expect(currentPeriodId(null, NIGHT, null)).toBeNull();
  });

  it('blocks a period the configuration lists, and no period when there is none', () => {
    expect(periodBlocked('T1', ['T1', 'T3'])).toBe(true);
    expect(periodBlocked('T6', ['T1', 'T3'])).toBe(false);
    expect(periodBlocked(null, ['T1'])).toBe(false);
  });
});
