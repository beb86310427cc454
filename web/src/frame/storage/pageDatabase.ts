// The page's IndexedDB databases: opening one with its stores, waiting for a request or a
// transaction, and deleting entries without creating a database that is not there.

// Opens the database `name` at `version`, letting `upgrade` create its stores. Rejects when the
// page has no database, the open fails or another page's connection blocks the upgrade.
export function openPageDatabase(
  factory: IDBFactory | undefined,
  name: string,
  version: number,
  upgrade: (database: IDBDatabase) => void,
): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    if (factory === undefined) {
      reject(new Error('this page has no database'));
      return;
    }
    const request = factory.open(name, version);
    request.onupgradeneeded = () => upgrade(request.result);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
    request.onblocked = () => reject(new Error(`${name} is blocked by another connection`));
  });
}

// The result of one request.
export function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

// Settles when the transaction has committed; rejects when it aborts or fails.
export function transactionDone(transaction: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onabort = () => reject(transaction.error);
    transaction.onerror = () => reject(transaction.error);
  });
}

// Deletes entries of an existing page database in one read-write transaction. A database
// that does not exist is left uncreated: its owner creates it with its stores on first use.
export function deleteInPageDatabase(
  name: string,
  version: number,
  stores: readonly string[],
  remove: (transaction: IDBTransaction) => void,
  factory: IDBFactory = indexedDB,
): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = factory.open(name, version);
    request.onupgradeneeded = () => request.transaction?.abort();
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      const database = request.result;
      try {
        const transaction = database.transaction([...stores], 'readwrite');
        transaction.oncomplete = () => {
          database.close();
          resolve();
        };
        transaction.onabort = () => {
          database.close();
          reject(transaction.error);
        };
        remove(transaction);
      } catch (error) {
        database.close();
        reject(error);
      }
    };
  });
}
