import { describe, expect, it } from 'vitest';

import { acceptBatches, acceptSamples } from './heartbeatRecords';

const sample = {
  capturedAtMs: 1_700_000_000_000,
  durationMs: 1_500,
  durationSeconds: 1.5,
  reason: 'interval',
  sequence: 3,
  usageSessionId: 'session-1',
  userId: null,
};

describe('heartbeat records', () => {
  it('accepts samples and keeps only the known keys', () => {
    expect(acceptSamples([{ ...sample, extra: true }])).toEqual([sample]);
    expect(acceptSamples([])).toEqual([]);
  });

  it.each([
    ['userId missing', { ...sample, userId: undefined }],
    ['sequence 0', { ...sample, sequence: 0 }],
    ['a fractional sequence', { ...sample, sequence: 1.5 }],
    ['an unsafe sequence', { ...sample, sequence: 2 ** 53 }],
    ['a negative duration', { ...sample, durationMs: -1 }],
    ['an infinite time', { ...sample, capturedAtMs: Infinity }],
    ['an unknown reason', { ...sample, reason: 'nap' }],
    ['an empty session', { ...sample, usageSessionId: '' }],
    ['a numeric user', { ...sample, userId: 7 }],
    ['a date of the wrong form', { ...sample, statisticDate: '2024-1-05' }],
  ])('refuses the whole list for %s', (_name, bad) => {
    expect(acceptSamples([sample, bad])).toBeNull();
  });

  it('refuses answers that are not lists, and batches without a date', () => {
    expect(acceptSamples({ 0: sample })).toBeNull();
    expect(acceptBatches([sample])).toBeNull();
    expect(acceptBatches([{ ...sample, statisticDate: '2024-01-05' }])).toEqual([
      { ...sample, statisticDate: '2024-01-05' },
    ]);
  });
});
