import { describe, expect, it } from 'vitest';

import { failureBackoffMs } from './backoff';

describe('failureBackoffMs', () => {
  it.each([
    [5000, 1, 5000],
    [5000, 2, 10_000],
    [5000, 3, 20_000],
    [5000, 5, 80_000],
    [5000, 9, 80_000],
    [60_000, 5, 600_000],
    [700_000, 1, 600_000],
  ])('poll %i ms after %i failures waits %i ms without jitter', (poll, failures, expected) => {
    expect(failureBackoffMs(poll, failures, () => 0)).toBe(expected);
  });

  it('adds at most 20 % at random', () => {
    expect(failureBackoffMs(5000, 2, () => 0.5)).toBe(11_000);
    expect(failureBackoffMs(60_000, 5, () => 0.999_999)).toBe(719_999);
  });
});
