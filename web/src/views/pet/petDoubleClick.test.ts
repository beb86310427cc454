import { describe, expect, it } from 'vitest';

import { DOUBLE_CLICK_MS, doubleClickFilter } from './petDoubleClick';

describe('the pet double click', () => {
  it.each<[string, number[], number]>([
    ['a single click', [0], 0],
    ['two clicks within the interval', [0, DOUBLE_CLICK_MS], 1],
    ['two clicks too far apart', [0, DOUBLE_CLICK_MS + 1], 0],
    ['three quick clicks', [0, 100, 200], 1],
    ['four quick clicks', [0, 100, 200, 300], 2],
    ['a slow click, then a quick pair', [0, 2_000, 2_100], 1],
  ])('%s asks %d time(s)', (_, times, asks) => {
    let clock = 0;
    let asked = 0;
    const click = doubleClickFilter(
      () => (asked += 1),
      () => clock,
    );
    for (const time of times) {
      clock = time;
      click();
    }
    expect(asked).toBe(asks);
  });
});
