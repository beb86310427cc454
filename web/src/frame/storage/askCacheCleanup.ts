import { pageDatabases } from './keys';
import { deleteInPageDatabase } from './pageDatabase';

// The report keys of one account: from uid + "\n" up to, not including, uid + the code unit
// after "\n". An inclusive uid + "\n\uffff" would miss keys that go on after a U+FFFF.
export function accountReportBounds(uid: string): { lower: string; upper: string } {
  return { lower: `${uid}\n`, upper: `${uid}\u000b` };
}

export function deleteAccountReports(uid: string): Promise<void> {
  const { name, version, stores } = pageDatabases.askReports;
  const { lower, upper } = accountReportBounds(uid);
  return deleteInPageDatabase(name, version, stores, (transaction) => {
    transaction.objectStore('reports').delete(IDBKeyRange.bound(lower, upper, false, true));
  });
}

// The stored half of the account's conversation cache: its conversation row (keyed by the
// account id) and its messages (keyed by account id, conversation id and order). The Ask
// module clears its memory itself.
export function deleteAccountConversations(uid: string): Promise<void> {
  const { name, version, stores } = pageDatabases.askConversations;
  return deleteInPageDatabase(name, version, stores, (transaction) => {
    transaction.objectStore('conversations').delete(uid);
    // Arrays sort after texts and numbers, so [uid, []] closes every [uid, ...] key.
    transaction.objectStore('messages').delete(IDBKeyRange.bound([uid], [uid, []]));
  });
}
