import { describe, expect, it, vi } from 'vitest';

import { dayParts, localDate } from './localDays';

// A zone with daylight saving whose clocks jumped at midnight: some days began at 01:00.
vi.stubEnv('TZ', 'America/Sao_Paulo');

const at = (y: number, m: number, d: number, h = 0, min = 0) =>
  new Date(y, m - 1, d, h, min).getTime();

describe('local days', () => {
  it('writes the local date with zero-padded month and day', () => {
    expect(localDate(at(2024, 1, 5, 23, 59))).toBe('2024-01-05');
    expect(localDate(at(2024, 12, 31, 0, 0))).toBe('2024-12-31');
  });

  it('cuts a sample of 30 minutes ending at 00:20 at midnight', () => {
    const end = at(2024, 1, 2, 0, 20);
    expect(dayParts({ usageSessionId: 's', sequence: 4, durationMs: 1_800_000, capturedAtMs: end })).toEqual([
      { usageSessionId: 's', sequence: 4, statisticDate: '2024-01-01', durationMs: 600_000, capturedAtMs: at(2024, 1, 2) },
      { usageSessionId: 's', sequence: 4, statisticDate: '2024-01-02', durationMs: 1_200_000, capturedAtMs: end },
    ]);
  });

  it('cuts at the calendar midnight across a daylight-saving change, adding up exactly', () => {
    // 2018-11-04 had no 00:00 here: the day began at 01:00. A sample from 22:00 the day before
    // to 02:00 spans three hours of real time.
    const start = at(2018, 11, 3, 22, 0);
    const end = at(2018, 11, 4, 2, 0);
    expect(end - start).toBe(3 * 3_600_000);
    const parts = dayParts({ usageSessionId: 's', sequence: 1, durationMs: end - start, capturedAtMs: end });
    expect(parts.map((p) => [p.statisticDate, p.durationMs])).toEqual([
      ['2018-11-03', 2 * 3_600_000],
      ['2018-11-04', 3_600_000],
    ]);
    expect(parts.reduce((sum, p) => sum + p.durationMs, 0)).toBe(end - start);
    expect(parts.at(-1)?.capturedAtMs).toBe(end);
  });

  it('gives a sample spanning several days one part per day, and none for zero', () => {
    const end = at(2024, 3, 4, 6, 0);
    const parts = dayParts({ usageSessionId: 's', sequence: 1, durationMs: 3 * 86_400_000, capturedAtMs: end });
    expect(parts.map((p) => p.statisticDate)).toEqual(['2024-03-01', '2024-03-02', '2024-03-03', '2024-03-04']);
    expect(dayParts({ usageSessionId: 's', sequence: 1, durationMs: 0, capturedAtMs: end })).toEqual([]);
  });
});
