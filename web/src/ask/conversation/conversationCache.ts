// The account's latest conversation kept in the page database, so a reopened Ask shows it at
// once: a row per account and its messages in order, the newest 30 read back.
import { featureKeys, pageDatabases } from '../../frame/storage/keys';
import { openPageDatabase, requestResult, transactionDone } from '../../frame/storage/pageDatabase';
import { localArea, type StorageArea } from '../../frame/storage/storageArea';
import type { ChatMessage } from './chatMessage';

export const CACHE_PAGE = 30;

export interface CachedConversation {
  accountId: string;
  conversationId: string;
  olderCursor: string | null;
  lastTurnId: string | null;
  lastTurnFinal: boolean;
  savedAt: number;
}

interface MessageRow {
  accountId: string;
  conversationId: string;
  order: number;
  id: string;
  message: ChatMessage;
}

const { name, version } = pageDatabases.askConversations;

export class ConversationCache {
  private database: Promise<IDBDatabase | null> | null = null;

  constructor(
    private readonly factory: () => IDBFactory | undefined = () => globalThis.indexedDB,
    private readonly legacy: StorageArea = localArea,
  ) {}

  // An unavailable database reads as empty and takes no writes.
  private open(): Promise<IDBDatabase | null> {
    this.database ??= (async () =>
      openPageDatabase(this.factory(), name, version, (database) => {
        database.createObjectStore('conversations', { keyPath: 'accountId' });
        const messages = database.createObjectStore('messages', { keyPath: ['accountId', 'conversationId', 'order'] });
        messages.createIndex('byId', ['accountId', 'conversationId', 'id'], { unique: true });
      }))().catch(() => null);
    return this.database;
  }

  // The account's conversation and its newest messages, oldest first, or null.
  async load(accountId: string): Promise<{ conversation: CachedConversation; messages: ChatMessage[] } | null> {
    this.legacy.remove(featureKeys.askConversationCache(accountId));
    const database = await this.open();
    if (database === null) {
      return null;
    }
    try {
      const transaction = database.transaction(['conversations', 'messages'], 'readonly');
      const conversation = (await requestResult(transaction.objectStore('conversations').get(accountId))) as
        | CachedConversation
        | undefined;
      if (conversation === undefined) {
        return null;
      }
      const range = IDBKeyRange.bound([accountId, conversation.conversationId], [accountId, conversation.conversationId, []]);
      const rows: MessageRow[] = [];
      await new Promise<void>((resolve, reject) => {
        const cursor = transaction.objectStore('messages').openCursor(range, 'prev');
        cursor.onsuccess = () => {
          const at = cursor.result;
          if (at === null || rows.length >= CACHE_PAGE) {
            resolve();
            return;
          }
          rows.push(at.value as MessageRow);
          at.continue();
        };
        cursor.onerror = () => reject(cursor.error);
      });
      return { conversation, messages: rows.reverse().map((row) => row.message) };
    } catch (error) {
      console.warn('[ask] could not read the conversation cache', error);
      return null;
    }
  }

  // Replaces the account's cached conversation with these messages (the newest 30 are kept).
  async save(conversation: CachedConversation, messages: readonly ChatMessage[]): Promise<void> {
    const database = await this.open();
    if (database === null) {
      return;
    }
    try {
      const transaction = database.transaction(['conversations', 'messages'], 'readwrite');
      const rows = transaction.objectStore('messages');
      rows.delete(IDBKeyRange.bound([conversation.accountId], [conversation.accountId, []]));
      // One row per message id (the index is unique): the latest copy wins.
      const byId = new Map(messages.map((message) => [message.id, message]));
      const kept = [...byId.values()].slice(-CACHE_PAGE);
      kept.forEach((message, order) => {
        rows.put({
          accountId: conversation.accountId,
          conversationId: conversation.conversationId,
          order,
          id: message.id,
          message,
        } satisfies MessageRow);
      });
      transaction.objectStore('conversations').put(conversation);
      await transactionDone(transaction);
    } catch (error) {
      console.warn('[ask] could not keep the conversation', error);
    }
  }

  async markLastTurn(accountId: string, turnId: string, final: boolean): Promise<void> {
    const database = await this.open();
    if (database === null) {
      return;
    }
    try {
      const transaction = database.transaction(['conversations'], 'readwrite');
      const store = transaction.objectStore('conversations');
      const row = (await requestResult(store.get(accountId))) as CachedConversation | undefined;
      if (row !== undefined) {
        store.put({ ...row, lastTurnId: turnId, lastTurnFinal: final });
      }
      await transactionDone(transaction);
    } catch {
      // The next save writes the row whole.
    }
  }
}
