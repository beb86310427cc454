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
