// "Superpowers discovery seen" per account: marked for a newly registered account at sign-in,
// read by the main window. Kept in memory too, for a storage that refuses writes.
import { frameKeys, localArea, readFlag, writeFlag } from '../storage';

const seenInMemory = new Set<string>();
const listeners = new Set<(uid: string) => void>();

export function markSuperpowersDiscoverySeen(uid: string): void {
  seenInMemory.add(uid);
  writeFlag(localArea, frameKeys.superpowersDiscoverySeen(uid), '1');
  listeners.forEach((listener) => listener(uid));
}

export function isSuperpowersDiscoverySeen(uid: string): boolean {
  return seenInMemory.has(uid) || readFlag(localArea, frameKeys.superpowersDiscoverySeen(uid), '1');
}

export function subscribeSuperpowersDiscoverySeen(listener: (uid: string) => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
