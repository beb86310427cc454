import { describe, expect, it } from 'vitest';

import { formatMinutesSeconds, remainingSeconds } from './countdown';

describe('the break countdown', () => {
  const start = 10_000;
  const plannedEnd = 8_000 + 75_000; // playback began at 8 000 and lasts 75 s

  it.each([
    ['before the countdown starts it holds the full length', 9_000, 73],
    ['at its start', start, 73],
    ['part-way through a second it rounds up', start + 250, 73],
    ['one second in', start + 1_000, 72],
    ['at the planned end', plannedEnd, 0],
    ['long after the planned end', plannedEnd + 60_000, 0],
  ])('%s', (_, now, seconds) => {
    expect(remainingSeconds(plannedEnd, start, now)).toBe(seconds);
  });

  it.each([
    [0, '00:00'],
    [7, '00:07'],
    [73, '01:13'],
    [600, '10:00'],
    [-3, '00:00'],
  ])('shows %i seconds as %s', (seconds, text) => {
    expect(formatMinutesSeconds(seconds)).toBe(text);
  });
});
