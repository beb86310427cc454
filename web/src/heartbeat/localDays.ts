// Local calendar days for the usage heartbeat: the date of an instant, and a sample cut at
// local midnights. Midnights come from the calendar, so days of 23 or 25 hours come out right.

export interface DayPart {
  usageSessionId: string;
  sequence: number;
  statisticDate: string;
  durationMs: number;
  capturedAtMs: number;
}

function twoDigits(value: number): string {
  return String(value).padStart(2, '0');
}

export function localDate(ms: number): string {
  const date = new Date(ms);
  return `${date.getFullYear()}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}`;
}

// The first instant of the local day after the one `ms` lies in.
function nextLocalMidnight(ms: number): number {
  const date = new Date(ms);
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + 1).getTime();
}

export function dayParts(sample: {
  usageSessionId: string;
  sequence: number;
  durationMs: number;
  capturedAtMs: number;
}): DayPart[] {
  const parts: DayPart[] = [];
  let start = sample.capturedAtMs - sample.durationMs;
  while (start < sample.capturedAtMs) {
    const end = Math.min(sample.capturedAtMs, nextLocalMidnight(start));
    parts.push({
      usageSessionId: sample.usageSessionId,
      sequence: sample.sequence,
      statisticDate: localDate(start),
      durationMs: end - start,
      capturedAtMs: end,
    });
    start = end;
  }
  return parts;
}
