import { describe, expect, it } from 'vitest';

import { doubleClickFilter } from './petDoubleClick';

describe('the pet double click', () => {
  it.each<[string, number, number[], number]>([
    ['a single click', 500, [0], 0],
    ['two clicks within the interval', 500, [0, 500], 1],
    ['two clicks too far apart', 500, [0, 501], 0],
    ['a pair a slow desktop setting still joins', 900, [0, 800], 1],
    ['a pair a quick desktop setting keeps apart', 250, [0, 300], 0],
    ['three quick clicks', 500, [0, 100, 200], 1],
    ['four quick clicks', 500, [0, 100, 200, 300], 2],
    ['a slow click, then a quick pair', 500, [0, 2_000, 2_100], 1],
  ])('%s (%d ms) asks %d time(s)', (_, interval, times, asks) => {
    let clock = 0;
    let asked = 0;
    const click = doubleClickFilter(
      () => (asked += 1),
      () => interval,
      () => clock,
    );
    for (const time of times) {
      clock = time;
      click();
    }
    expect(asked).toBe(asks);
  });
});
