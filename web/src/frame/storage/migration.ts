import type { StorageArea } from './storageArea';

export interface MigratingRead<T> {
  area: StorageArea;
  previousKey: string;
  // Reads the current key (null when absent or unusable).
  readCurrent: () => T | null;
  // Turns the previous key's text into the current format (null when unusable).
  convertPrevious: (text: string) => T | null;
  // Stores a value under the current key; false when the write failed.
  writeCurrent: (value: T) => boolean;
}

// A format change takes a new key. Its reader falls back once to the previous key: the
// converted value is written under the new key and the old key removed. The old key stays
// when the new write failed, so nothing is lost to a full storage.
export function readMigrating<T>(read: MigratingRead<T>): T | null {
  const current = read.readCurrent();
  if (current !== null) {
    return current;
  }
  const previousText = read.area.read(read.previousKey);
  if (previousText === null) {
    return null;
  }
  let converted: T | null;
  try {
    converted = read.convertPrevious(previousText);
  } catch {
    converted = null;
  }
  if (converted === null) {
    read.area.remove(read.previousKey);
    return null;
  }
  if (read.writeCurrent(converted)) {
    read.area.remove(read.previousKey);
  }
  return converted;
}
