import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';

import { pageDatabases } from '../../frame/storage/keys';
import {
  boundEntries,
  type CachedReport,
  clearReportCache,
  REPORT_CACHE_LIMITS,
  REPORT_INDEX_KEY,
  ReportCache,
  reportBytes,
  reportKey,
} from './reportCache';

const DAY = 24 * 60 * 60 * 1000;

function report(uid: string, link: string, htmlLength = 10): CachedReport {
  return {
    key: reportKey(uid, link),
    title: 'T',
    summary: 'S',
    html: 'h'.repeat(htmlLength),
    displayName: 'r.html',
  };
}

async function storedKeys(factory: IDBFactory): Promise<IDBValidKey[]> {
  const { name, version } = pageDatabases.askReports;
  const database = await new Promise<IDBDatabase>((resolve, reject) => {
    const request = factory.open(name, version);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  const keys = await new Promise<IDBValidKey[]>((resolve) => {
    const request = database.transaction('reports').objectStore('reports').getAllKeys();
    request.onsuccess = () => resolve(request.result);
  });
  database.close();
  return keys;
}

describe('the report cache', () => {
  it('evicts the oldest reports once the size limit is passed, and keeps the newest', async () => {
    const factory = new IDBFactory();
    let now = 1_000;
    const first = report('u1', 'a', 100);
    const limits = { maxBytes: 3 * reportBytes(first), maxAgeMs: DAY };
    const cache = new ReportCache({ factory: () => factory, now: () => now, limits });
    for (const link of ['a', 'b', 'c', 'd']) {
      now += 1;
      await cache.put(report('u1', link, 100));
    }
    expect(await cache.get(reportKey('u1', 'a'))).toBeNull();
    for (const link of ['b', 'c', 'd']) {
      expect(await cache.get(reportKey('u1', link))).toEqual(report('u1', link, 100));
    }
    // Storing a report again makes it the newest: "b" now outlives "c".
    now += 1;
    await cache.put(report('u1', 'b', 100));
    now += 1;
    await cache.put(report('u1', 'e', 100));
    expect(await cache.get(reportKey('u1', 'c'))).toBeNull();
    expect(await cache.get(reportKey('u1', 'b'))).not.toBeNull();
    expect((await storedKeys(factory)).sort()).toEqual(
      [REPORT_INDEX_KEY, reportKey('u1', 'b'), reportKey('u1', 'd'), reportKey('u1', 'e')].sort(),
    );
  });

  it('answers nothing past the age limit and drops it at the next store', async () => {
    const factory = new IDBFactory();
    let now = 0;
    const cache = new ReportCache({ factory: () => factory, now: () => now });
    await cache.put(report('u1', 'old'));
    now = REPORT_CACHE_LIMITS.maxAgeMs;
    expect(await cache.get(reportKey('u1', 'old'))).not.toBeNull();
    now += 1;
    expect(await cache.get(reportKey('u1', 'old'))).toBeNull();
    await cache.put(report('u1', 'new'));
    expect(await storedKeys(factory)).not.toContain(reportKey('u1', 'old'));
  });

  it('drops a cache stored before it was bounded, since nothing counts it', async () => {
    const factory = new IDBFactory();
    const { name, version } = pageDatabases.askReports;
    const seeded = await new Promise<IDBDatabase>((resolve) => {
      const request = factory.open(name, version);
      request.onupgradeneeded = () => request.result.createObjectStore('reports', { keyPath: 'key' });
      request.onsuccess = () => resolve(request.result);
    });
    await new Promise<void>((resolve) => {
      const transaction = seeded.transaction('reports', 'readwrite');
      transaction.objectStore('reports').put(report('u1', 'unbounded', 1000));
      transaction.oncomplete = () => resolve();
    });
    seeded.close();
    const cache = new ReportCache({ factory: () => factory, now: () => 5 });
    expect(await cache.get(reportKey('u1', 'unbounded'))).toBeNull();
    await cache.put(report('u1', 'new'));
    expect((await storedKeys(factory)).sort()).toEqual(
      [REPORT_INDEX_KEY, reportKey('u1', 'new')].sort(),
    );
  });

  it('is emptied whole at sign-out, and a missing cache stays uncreated', async () => {
    const factory = new IDBFactory();
    await expect(clearReportCache(factory)).rejects.toBeDefined();
    expect(await factory.databases()).toEqual([]);

    const cache = new ReportCache({ factory: () => factory, now: () => 1 });
    await cache.put(report('u1', 'a'));
    await cache.put(report('u2', 'b'));
    await clearReportCache(factory);
    expect(await storedKeys(factory)).toEqual([]);
    expect(await cache.get(reportKey('u1', 'a'))).toBeNull();
    await expect(clearReportCache(undefined)).resolves.toBeUndefined();
  });
});

describe('bounding the index', () => {
  const entry = (key: string, bytes: number, storedAt: number) => ({ key, bytes, storedAt });

  it.each([
    ['all fit', [entry('a', 10, 1), entry('b', 10, 2)], ['a', 'b'], []],
    ['too old first', [entry('a', 10, 0), entry('b', 10, 2)], ['b'], ['a']],
    ['oldest until it fits', [entry('c', 15, 3), entry('a', 10, 1), entry('b', 10, 2)], ['c'], ['a', 'b']],
    ['one alone too large', [entry('a', 40, 2)], [], ['a']],
  ])('%s', (_name, entries, kept, evicted) => {
    const bounded = boundEntries(entries, 10, { maxBytes: 20, maxAgeMs: 9 });
    expect(bounded.kept.map((e) => e.key)).toEqual(kept);
    expect(bounded.evicted.map((e) => e.key)).toEqual(evicted);
  });
});
