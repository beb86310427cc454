// Prefetched reports, per account: the page database "ask-report-cache", keyed by the account
// uid, a line feed and the file link. Bounded in size and age: a report can be 20 MiB, and the
// cache is only a shortcut to what the back end gives again. One index record beside the
// reports lists each one's size and time, so a new report evicts the oldest without reading
// the others; the whole cache is emptied at sign-out (clearReportCache).
import { pageDatabases } from '../../frame/storage/keys';
import { deleteInPageDatabase, openPageDatabase } from '../../frame/storage/pageDatabase';

export interface CachedReport {
  key: string;
  title: string;
  summary: string;
  html: string;
  displayName: string;
}

interface StoredReport extends CachedReport {
  storedAt: number;
}

interface IndexEntry {
  key: string;
  bytes: number;
  storedAt: number;
}

interface IndexRecord {
  key: string;
  version: 1;
  entries: IndexEntry[];
}

export interface ReportCacheLimits {
  maxBytes: number;
  maxAgeMs: number;
}

export const REPORT_CACHE_LIMITS: ReportCacheLimits = {
  maxBytes: 100 * 1024 * 1024,
  maxAgeMs: 30 * 24 * 60 * 60 * 1000,
};

// No uid holds a control character, so no account's key range ever reaches this one.
export const REPORT_INDEX_KEY = '\u0001index';

const { name, version } = pageDatabases.askReports;
const STORE = 'reports';

export const reportKey = (uid: string, link: string) => `${uid}\n${link}`;

// What the report's texts take in the engine's storage, counted as UTF-16.
export function reportBytes(report: CachedReport): number {
  return (
    2 *
    (report.key.length +
      report.title.length +
      report.summary.length +
      report.html.length +
      report.displayName.length)
  );
}

function isIndexRecord(value: unknown): value is IndexRecord {
  const record = value as Partial<IndexRecord> | undefined;
  return (
    record?.version === 1 &&
    Array.isArray(record.entries) &&
    record.entries.every(
      (entry) =>
        typeof entry?.key === 'string' &&
        Number.isFinite(entry.bytes) &&
        Number.isFinite(entry.storedAt),
    )
  );
}

// The entries to keep, newest last, and those to evict: everything older than the age limit,
// then the oldest until the rest fits the size limit.
export function boundEntries(
  entries: readonly IndexEntry[],
  now: number,
  limits: ReportCacheLimits,
): { kept: IndexEntry[]; evicted: IndexEntry[] } {
  const ordered = [...entries].sort((a, b) => a.storedAt - b.storedAt);
  const evicted: IndexEntry[] = [];
  let kept = ordered.filter((entry) => {
    const fresh = now - entry.storedAt <= limits.maxAgeMs;
    if (!fresh) {
      evicted.push(entry);
    }
    return fresh;
  });
  let total = kept.reduce((sum, entry) => sum + entry.bytes, 0);
  while (total > limits.maxBytes && kept.length > 0) {
    const [oldest, ...rest] = kept;
    evicted.push(oldest);
    total -= oldest.bytes;
    kept = rest;
  }
  return { kept, evicted };
}

export interface ReportCacheOptions {
  factory?: () => IDBFactory | undefined;
  now?: () => number;
  limits?: ReportCacheLimits;
}

export class ReportCache {
  private database: Promise<IDBDatabase | null> | null = null;
  private readonly factory: () => IDBFactory | undefined;
  private readonly now: () => number;
  private readonly limits: ReportCacheLimits;

  constructor(options: ReportCacheOptions | (() => IDBFactory | undefined) = {}) {
    const given = typeof options === 'function' ? { factory: options } : options;
    this.factory = given.factory ?? (() => globalThis.indexedDB);
    this.now = given.now ?? Date.now;
    this.limits = given.limits ?? REPORT_CACHE_LIMITS;
  }

  // An unavailable database reads as empty and takes no writes.
  private open(): Promise<IDBDatabase | null> {
    this.database ??= (async () =>
      openPageDatabase(this.factory(), name, version, (database) => {
        database.createObjectStore(STORE, { keyPath: 'key' });
      }))().catch(() => null);
    return this.database;
  }

  // The report, unless it is missing or past the age limit.
  async get(key: string): Promise<CachedReport | null> {
    const database = await this.open();
    if (database === null) {
      return null;
    }
    const stored = await new Promise<StoredReport | null>((resolve) => {
      try {
        const request = database.transaction(STORE, 'readonly').objectStore(STORE).get(key);
        request.onsuccess = () => resolve((request.result as StoredReport | undefined) ?? null);
        request.onerror = () => resolve(null);
      } catch {
        resolve(null);
      }
    });
    if (
      stored === null ||
      !Number.isFinite(stored.storedAt) ||
      this.now() - stored.storedAt > this.limits.maxAgeMs
    ) {
      return null;
    }
    const { storedAt: _storedAt, ...report } = stored;
    return report;
  }

  // Stores the report and evicts what the limits no longer admit, in one transaction. Without
  // an index (a cache kept before the bounds) every stored report goes first: none is counted.
  async put(report: CachedReport): Promise<void> {
    const database = await this.open();
    if (database === null) {
      return;
    }
    const storedAt = this.now();
    await new Promise<void>((resolve) => {
      try {
        const transaction = database.transaction(STORE, 'readwrite');
        transaction.oncomplete = () => resolve();
        transaction.onabort = () => resolve();
        const store = transaction.objectStore(STORE);
        const indexRequest = store.get(REPORT_INDEX_KEY);
        indexRequest.onsuccess = () => {
          const index: unknown = indexRequest.result;
          let entries: IndexEntry[] = [];
          if (isIndexRecord(index)) {
            entries = index.entries.filter((entry) => entry.key !== report.key);
          } else {
            store.clear();
          }
          entries.push({ key: report.key, bytes: reportBytes(report), storedAt });
          const { kept, evicted } = boundEntries(entries, storedAt, this.limits);
          for (const entry of evicted) {
            store.delete(entry.key);
          }
          if (kept.some((entry) => entry.key === report.key)) {
            store.put({ ...report, storedAt } satisfies StoredReport);
          }
          store.put({ key: REPORT_INDEX_KEY, version: 1, entries: kept } satisfies IndexRecord);
        };
      } catch {
        resolve();
      }
    });
  }
}

// Empties the whole cache, every account's reports and the index; a database that does not
// exist is left uncreated. Failures are the caller's to ignore.
export async function clearReportCache(
  factory: IDBFactory | undefined = globalThis.indexedDB,
): Promise<void> {
  if (factory === undefined) {
    return; // no page databases here, so no cache either
  }
  await deleteInPageDatabase(
    name,
    version,
    pageDatabases.askReports.stores,
    (transaction) => transaction.objectStore(STORE).clear(),
    factory,
  );
}
