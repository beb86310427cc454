import type { StorageArea } from './storageArea';

const decimal = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

// A stored decimal number; null when absent or not a finite decimal (callers that count
// such a value as 0 say so with `?? 0`).
export function readNumber(area: StorageArea, key: string): number | null {
  const text = area.read(key);
  if (text === null || !decimal.test(text)) {
    return null;
  }
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

export function writeNumber(
  area: StorageArea,
  key: string,
  value: number,
  failureLog?: string,
): boolean {
  return area.write(key, String(value), failureLog);
}
