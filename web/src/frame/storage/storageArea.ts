import { errorText } from '../bridge/commandError';

export type StorageAreaName = 'local' | 'session';

// One of the webview's storages, reached inside a guard on every access: a refused storage
// reads as empty and takes no writes; a failed write (a full storage) is dropped.
export interface StorageArea {
  readonly name: StorageAreaName;
  read(key: string): string | null;
  // False when the write did not happen; `failureLog` ("[area] failed to ...") is logged
  // with the error then.
  write(key: string, text: string, failureLog?: string): boolean;
  remove(key: string): void;
  keys(): string[];
}

export function createStorageArea(name: StorageAreaName, reach: () => Storage): StorageArea {
  return {
    name,
    read(key) {
      try {
        return reach().getItem(key);
      } catch {
        return null;
      }
    },
    write(key, text, failureLog) {
      try {
        reach().setItem(key, text);
        return true;
      } catch (error) {
        if (failureLog !== undefined) {
          console.warn(`${failureLog}: ${errorText(error)}`);
        }
        return false;
      }
    },
    remove(key) {
      try {
        reach().removeItem(key);
      } catch {
        // Nothing stored can be reached, so nothing is left to remove.
      }
    },
    keys() {
      try {
        const storage = reach();
        const found: string[] = [];
        for (let index = 0; index < storage.length; index += 1) {
          const key = storage.key(index);
          if (key !== null) {
            found.push(key);
          }
        }
        return found;
      } catch {
        return [];
      }
    },
  };
}

// Shared by every window.
export const localArea = createStorageArea('local', () => window.localStorage);
// This window's page only.
export const sessionArea = createStorageArea('session', () => window.sessionStorage);
