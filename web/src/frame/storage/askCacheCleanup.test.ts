// @vitest-environment jsdom
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { cleanUpDeletedAccount } from './accountCleanup';
import { deleteAccountConversations, deleteAccountReports } from './askCacheCleanup';
import { featureKeys, pageDatabases } from './keys';

const reports = pageDatabases.askReports;
const conversations = pageDatabases.askConversations;

type Rows = Record<string, IDBValidKey[]>;

function settled<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

// Creates the database as its owner would, with every store, and fills it.
async function seed(
  name: string,
  version: number,
  stores: readonly string[],
  rows: Rows,
): Promise<void> {
  const request = indexedDB.open(name, version);
  request.onupgradeneeded = () => {
    for (const store of stores) {
      request.result.createObjectStore(store);
    }
  };
  const database = await settled(request);
  if (Object.keys(rows).length === 0) {
    database.close();
    return;
  }
  const transaction = database.transaction(Object.keys(rows), 'readwrite');
  for (const [store, keys] of Object.entries(rows)) {
    for (const key of keys) {
      transaction.objectStore(store).put('row', key);
    }
  }
  await new Promise((resolve) => (transaction.oncomplete = resolve));
  database.close();
}

async function storedKeys(name: string, version: number, stores: readonly string[]) {
  const database = await settled(indexedDB.open(name, version));
  const transaction = database.transaction([...stores], 'readonly');
  const found: Rows = {};
  for (const store of stores) {
    found[store] = await settled(transaction.objectStore(store).getAllKeys());
  }
  database.close();
  return found;
}

async function databaseNames(): Promise<string[]> {
  return (await indexedDB.databases()).map((info) => info.name ?? '');
}

// "u1" is the deleted account; "u10" starts with its uid and must survive.
const reportRows = {
  deleted: ['u1\n', 'u1\nr-1', 'u1\nr-2', 'u1\n\u4e00', 'u1\n\uffff-x'],
  kept: ['u1', 'u1\u000b', 'u10\nr-1', 'u1 \nr-1', 'u2\nr-1', 'xu1\nr-1'],
};
const conversationRows = {
  deleted: {
    conversations: ['u1'],
    messages: [['u1', 'c-1', 0], ['u1', 'c-1', 1], ['u1', 7, 0]],
  },
  kept: {
    conversations: ['u10', 'u2'],
    messages: [['u10', 'c-1', 0], ['u2', 'c-1', 0], ['u', 'c', 0]],
  },
};

function sorted(keys: IDBValidKey[]): IDBValidKey[] {
  return [...keys].sort((a, b) => indexedDB.cmp(a, b));
}

describe('deleting an account from the page databases', () => {
  beforeEach(() => {
    // A fresh factory per test: no database outlives its test.
    vi.stubGlobal('indexedDB', new IDBFactory());
    vi.stubGlobal('IDBKeyRange', IDBKeyRange);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  async function seedBoth(): Promise<void> {
    await seed(reports.name, reports.version, reports.stores, {
      reports: [...reportRows.deleted, ...reportRows.kept],
    });
    await seed(conversations.name, conversations.version, conversations.stores, {
      conversations: [
        ...conversationRows.deleted.conversations,
        ...conversationRows.kept.conversations,
      ],
      messages: [...conversationRows.deleted.messages, ...conversationRows.kept.messages],
    });
  }

  async function expectOnlyOtherAccountsLeft(): Promise<void> {
    expect(await storedKeys(reports.name, reports.version, reports.stores)).toEqual({
      reports: sorted(reportRows.kept),
    });
    const { name, version, stores } = conversations;
    expect(await storedKeys(name, version, stores)).toEqual({
      messages: sorted(conversationRows.kept.messages),
      conversations: sorted(conversationRows.kept.conversations),
    });
  }

  it('removes the reports and conversations of the account and keeps every other one', async () => {
    await seedBoth();
    await deleteAccountReports('u1');
    await deleteAccountConversations('u1');
    await expectOnlyOtherAccountsLeft();
  });

  it('does the same through the account clean-up default steps', async () => {
    await seedBoth();
    await cleanUpDeletedAccount('u1', { purgeNativeData: () => undefined });
    await expectOnlyOtherAccountsLeft();
  });

  it('leaves a missing database uncreated, so its owner still creates its stores', async () => {
    await Promise.allSettled([deleteAccountReports('u1'), deleteAccountConversations('u1')]);
    expect(await databaseNames()).toEqual([]);

    const opening = indexedDB.open(reports.name, reports.version);
    const oldVersions: number[] = [];
    opening.onupgradeneeded = (event) => oldVersions.push(event.oldVersion);
    (await settled(opening)).close();
    expect(oldVersions).toEqual([0]);
  });

  describe('a database that cannot be used makes the deletion fail instead of hanging', () => {
    it.each([
      [
        'the factory throws on open',
        'SecurityError',
        async () => {
          vi.spyOn(indexedDB, 'open').mockImplementation(() => {
            throw new DOMException('The operation is insecure.', 'SecurityError');
          });
        },
      ],
      [
        'a store is missing',
        'NotFoundError',
        () => seed(conversations.name, conversations.version, ['messages'], { messages: [] }),
      ],
      [
        'the database is at a newer version',
        'VersionError',
        () => seed(conversations.name, conversations.version + 1, conversations.stores, {}),
      ],
    ])('%s', async (_case, errorName, prepare) => {
      await prepare();
      await expect(deleteAccountConversations('u1')).rejects.toMatchObject({ name: errorName });
    });
  });

  describe('the account clean-up goes on when the page databases fail', () => {
    const localKey = featureKeys.askTurnRatings('u1');
    beforeEach(() => window.localStorage.setItem(localKey, '1'));
    afterEach(() => window.localStorage.clear());

    it.each([
      [
        'open throws',
        () =>
          vi.spyOn(indexedDB, 'open').mockImplementation(() => {
            throw new DOMException('The operation is insecure.', 'SecurityError');
          }),
      ],
      // As in a page without IndexedDB: reading the global throws.
      ['there is no IndexedDB', () => Reflect.deleteProperty(globalThis, 'indexedDB')],
    ])('%s', async (_case, prepare) => {
      prepare();
      const purgeNativeData = vi.fn();
      await cleanUpDeletedAccount('u1', { purgeNativeData });
      expect(purgeNativeData).toHaveBeenCalledWith('u1');
      expect(window.localStorage.getItem(localKey)).toBeNull();
    });
  });
});
