// The UTC date as "YYYY-MM-DD".
export function utcDay(now: number): string {
  return new Date(now).toISOString().slice(0, 10);
}
