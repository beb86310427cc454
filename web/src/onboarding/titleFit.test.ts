import { describe, expect, it } from 'vitest';

import { fitFontSize } from './titleFit';

describe('fitFontSize', () => {
  it.each<[string, number, number]>([
    ['the styled size when it fits', 1_000, 64],
    ['a size just under the limit', 40, 64],
    ['a size just under a fractional limit', 12.3, 64],
  ])('%s', (_, limit, styled) => {
    const tried: number[] = [];
    const size = fitFontSize((candidate) => {
      tried.push(candidate);
      return candidate <= limit;
    }, styled);
    expect(size).toBeLessThanOrEqual(Math.min(limit, styled));
    // 14 halvings of 64 leave less than 0.004 between the answer and the limit.
    expect(Math.min(limit, styled) - size).toBeLessThan(styled / 2 ** 14);
    expect(tried.length).toBe(limit >= styled ? 1 : 15);
  });

  it('gives 0 when nothing fits', () => {
    expect(fitFontSize(() => false, 48)).toBe(0);
  });
});
