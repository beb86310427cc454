import type { StorageArea } from './storageArea';

// The text each flag key stores when set; any other value, or none, means not set.
export type FlagText = '1' | 'true' | 'complete';

export function readFlag(area: StorageArea, key: string, setText: FlagText): boolean {
  return area.read(key) === setText;
}

export function writeFlag(
  area: StorageArea,
  key: string,
  setText: FlagText,
  failureLog?: string,
): boolean {
  return area.write(key, setText, failureLog);
}
