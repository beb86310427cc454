// A local storage area kept in memory, for tests; `refused` stands for a storage the page may
// not reach at all.
import { createStorageArea, type StorageArea } from '../../frame/storage';

export function memoryArea(initial: Record<string, string> = {}): StorageArea & {
  snapshot(): Record<string, string>;
} {
  const items = new Map(Object.entries(initial));
  const storage: Storage = {
    get length() {
      return items.size;
    },
    key: (index) => [...items.keys()][index] ?? null,
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => {
      items.set(key, String(value));
    },
    removeItem: (key) => {
      items.delete(key);
    },
    clear: () => items.clear(),
  };
  return {
    ...createStorageArea('local', () => storage),
    snapshot: () => Object.fromEntries(items),
  };
}

export function refusedArea(): StorageArea {
  return createStorageArea('local', () => {
    throw new DOMException('Access is denied for this document.', 'SecurityError');
  });
}
