// A storage area over a plain map, for tests and the benchmark.
import { createStorageArea, type StorageArea } from '../../storage/storageArea';

// A browser Storage over `values`.
export function memoryStorage(values = new Map<string, string>()): Storage {
  return {
    get length() {
      return values.size;
    },
    clear: () => values.clear(),
    getItem: (key) => values.get(key) ?? null,
    key: (index) => [...values.keys()][index] ?? null,
    removeItem: (key) => void values.delete(key),
    setItem: (key, value) => void values.set(key, String(value)),
  };
}

export function memoryArea(): StorageArea & { readonly values: Map<string, string> } {
  const values = new Map<string, string>();
  const storage = memoryStorage(values);
  return Object.assign(createStorageArea('local', () => storage), { values });
}
