// Prefetched reports, per account: the page database "ask-report-cache", keyed by the account
// uid, a line feed and the file link.
import { pageDatabases } from '../../frame/storage/keys';
import { openPageDatabase } from '../../frame/storage/pageDatabase';

export interface CachedReport {
  key: string;
  title: string;
  summary: string;
  html: string;
  displayName: string;
}

const { name, version } = pageDatabases.askReports;

export const reportKey = (uid: string, link: string) => `${uid}\n${link}`;

export class ReportCache {
  private database: Promise<IDBDatabase | null> | null = null;

  constructor(private readonly factory: () => IDBFactory | undefined = () => globalThis.indexedDB) {}

  // An unavailable database reads as empty and takes no writes.
  private open(): Promise<IDBDatabase | null> {
    this.database ??= (async () =>
      openPageDatabase(this.factory(), name, version, (database) => {
        database.createObjectStore('reports', { keyPath: 'key' });
      }))().catch(() => null);
    return this.database;
  }

  async get(key: string): Promise<CachedReport | null> {
    const database = await this.open();
    if (database === null) {
      return null;
    }
    return new Promise((resolve) => {
      try {
        const request = database.transaction('reports', 'readonly').objectStore('reports').get(key);
        request.onsuccess = () => resolve((request.result as CachedReport | undefined) ?? null);
        request.onerror = () => resolve(null);
      } catch {
        resolve(null);
      }
    });
  }

  async put(report: CachedReport): Promise<void> {
    const database = await this.open();
    if (database === null) {
      return;
    }
    await new Promise<void>((resolve) => {
      try {
        const transaction = database.transaction('reports', 'readwrite');
        transaction.objectStore('reports').put(report);
        transaction.oncomplete = () => resolve();
        transaction.onabort = () => resolve();
      } catch {
        resolve();
      }
    });
  }
}
