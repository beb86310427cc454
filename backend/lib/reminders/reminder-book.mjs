import { randomUUID } from 'node:crypto';

// Every account's reminders as the server holds them, in memory: the operations the desktop
// sends are applied here, each answered once and the same answer given again on a repeat.

/**
 * @typedef {{kind: string, actorRef: string | null}} Actor
 * @typedef {{kind: string, sourceRef: string | null, originPetId: string | null}} Source
 * @typedef {{id: string, content: string, triggerAt: string, scheduleGeneration: number,
 *   acknowledgedScheduleGeneration: number | null, source: Source, createdAt: string, updatedAt: string}} Reminder
 * @typedef {{content: string, triggerAt: string, scheduleGeneration: number, acknowledgedScheduleGeneration: number | null}} Revision
 * @typedef {{operationId: string, reminderId: string, action: string, actor: Actor, result: Revision | null, createdAt: string}} ModificationRecord
 * @typedef {'applied' | 'stale_generation' | 'deleted'} Outcome
 * @typedef {{operationId: string, reminderId: string, outcome: Outcome, replayed: boolean, currentScheduleGeneration: number | null}} OperationResult
 * @typedef {{reminders: Reminder[], modificationRecords: ModificationRecord[]}} Snapshot
 */

/** Changes made "on another device" are the user's own, from elsewhere. */
const OTHER_DEVICE = { kind: 'user', actorRef: 'another-device' };

export class OperationReused extends Error {
  constructor() {
    super('operationId already used with different parameters');
  }
}

class AccountBook {
  /** @type {Map<string, Reminder>} */
  reminders = new Map();
  /** @type {ModificationRecord[]} */
  records = [];
  /** @type {Map<string, {sent: string, result: OperationResult}>} */
  answered = new Map();
}

/** @param {Reminder} reminder @returns {Revision} */
function revisionOf(reminder) {
  const { content, triggerAt, scheduleGeneration, acknowledgedScheduleGeneration } = reminder;
  return { content, triggerAt, scheduleGeneration, acknowledgedScheduleGeneration };
}

/** The same text for equal records whatever their key order. @param {unknown} value @returns {string} */
function canonical(value) {
  if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
  if (typeof value === 'object' && value !== null) {
    const entries = Object.keys(value).sort().map((key) => `${JSON.stringify(key)}:${canonical(/** @type {any} */ (value)[key])}`);
    return `{${entries.join(',')}}`;
  }
  return JSON.stringify(value);
}

/** @param {number} generation */
const nextGeneration = (generation) => Math.min(generation + 1, Number.MAX_SAFE_INTEGER);

export class ReminderBook {
  /** @type {Map<string, AccountBook>} */
  #accounts = new Map();
  #now;

  /** @param {() => number} now */
  constructor(now) {
    this.#now = now;
  }

  /** @param {string} uid */
  #account(uid) {
    let book = this.#accounts.get(uid);
    if (book === undefined) {
      book = new AccountBook();
      this.#accounts.set(uid, book);
    }
    return book;
  }

  #stamp() {
    return new Date(this.#now()).toISOString();
  }

  /** @param {string} uid @returns {Snapshot} */
  snapshot(uid) {
    const book = this.#account(uid);
    return structuredClone({ reminders: [...book.reminders.values()], modificationRecords: book.records });
  }

  /**
   * Applies one checked operation; a known operation id answers its first result again.
   * @param {string} uid
   * @param {Record<string, any>} operation
   * @returns {OperationResult}
   */
  apply(uid, operation) {
    const book = this.#account(uid);
    const sent = canonical(operation);
    const earlier = book.answered.get(operation.operationId);
    if (earlier !== undefined) {
      if (earlier.sent !== sent) throw new OperationReused();
      return { ...earlier.result, replayed: true };
    }
    const outcome = this.#change(book, operation);
    const reminder = book.reminders.get(operation.reminderId);
    /** @type {OperationResult} */
    const result = {
      operationId: operation.operationId,
      reminderId: operation.reminderId,
      outcome,
      replayed: false,
      currentScheduleGeneration: reminder?.scheduleGeneration ?? null,
    };
    book.answered.set(operation.operationId, { sent, result });
    return { ...result };
  }

  /** @param {AccountBook} book @param {Record<string, any>} operation @returns {Outcome} */
  #change(book, operation) {
    const now = this.#stamp();
    const existing = book.reminders.get(operation.reminderId);
    if (operation.kind === 'create') {
      // A create of a reminder that exists already was applied before under another id.
      if (existing !== undefined) return 'applied';
      const { sourceRef = null, originPetId = null } = operation.source;
      book.reminders.set(operation.reminderId, {
        id: operation.reminderId,
        content: operation.content,
        triggerAt: operation.triggerAt,
        scheduleGeneration: 1,
        acknowledgedScheduleGeneration: operation.acknowledgeOnCreate === true ? 1 : null,
        source: { kind: operation.source.kind, sourceRef, originPetId },
        createdAt: now,
        updatedAt: now,
      });
      this.#record(book, operation, operation.actor, now);
      return 'applied';
    }
    if (existing === undefined) return 'deleted';
    switch (operation.kind) {
      case 'edit':
        this.#edit(existing, operation, now);
        break;
      case 'acknowledge':
        if (existing.scheduleGeneration !== operation.baseScheduleGeneration) return 'stale_generation';
        existing.acknowledgedScheduleGeneration = existing.scheduleGeneration;
        existing.updatedAt = now;
        break;
      case 'snooze':
        if (existing.scheduleGeneration !== operation.baseScheduleGeneration
          || existing.acknowledgedScheduleGeneration === existing.scheduleGeneration) {
          return 'stale_generation';
        }
        this.#edit(existing, { triggerAt: operation.triggerAt }, now);
        break;
      default:
        book.reminders.delete(existing.id);
        break;
    }
    this.#record(book, operation, operation.actor, now);
    return 'applied';
  }

  /** @param {Reminder} reminder @param {{content?: string, triggerAt?: string}} change @param {string} now */
  #edit(reminder, { content, triggerAt }, now) {
    if (content !== undefined) reminder.content = content;
    if (triggerAt !== undefined && triggerAt !== reminder.triggerAt) {
      reminder.triggerAt = triggerAt;
      reminder.scheduleGeneration = nextGeneration(reminder.scheduleGeneration);
      reminder.acknowledgedScheduleGeneration = null;
    }
    reminder.updatedAt = now;
  }

  /** @param {AccountBook} book @param {{operationId: string, reminderId: string, kind: string}} operation @param {Actor} actor @param {string} now */
  #record(book, { operationId, reminderId, kind }, actor, now) {
    const reminder = book.reminders.get(reminderId);
    book.records.push({
      operationId,
      reminderId,
      action: kind,
      actor: { kind: actor.kind, actorRef: actor.actorRef ?? null },
      result: reminder === undefined ? null : revisionOf(reminder),
      createdAt: now,
    });
  }

  /**
   * A deletion made on another device; false when the reminder does not exist.
   * @param {string} uid @param {string} reminderId @param {string} operationId
   */
  deleteElsewhere(uid, reminderId, operationId) {
    const book = this.#account(uid);
    if (!book.reminders.delete(reminderId)) return false;
    this.#record(book, { operationId, reminderId, kind: 'delete' }, OTHER_DEVICE, this.#stamp());
    return true;
  }

  /**
   * An edit made on another device; false when the reminder does not exist.
   * @param {string} uid @param {string} reminderId @param {string} operationId
   * @param {{content?: string, triggerAt?: string}} change
   */
  editElsewhere(uid, reminderId, operationId, change) {
    const book = this.#account(uid);
    const reminder = book.reminders.get(reminderId);
    if (reminder === undefined) return false;
    const now = this.#stamp();
    this.#edit(reminder, change, now);
    this.#record(book, { operationId, reminderId, kind: 'edit' }, OTHER_DEVICE, now);
    return true;
  }

  /**
   * A long-lived account made at once "on another device": `reminders` reminders of 100
   * characters due in a month, then edits of them in turn up to `records` history records.
   * @param {string} uid @param {number} reminders @param {number} records
   */
  addHistoryElsewhere(uid, reminders, records) {
    const book = this.#account(uid);
    const now = this.#stamp();
    const triggerAt = new Date(this.#now() + 30 * 24 * 3600 * 1000).toISOString();
    const ids = [];
    for (let index = 0; index < reminders; index += 1) {
      const id = randomUUID();
      ids.push(id);
      book.reminders.set(id, {
        id,
        content: `Reminder ${index} `.padEnd(100, '.'),
        triggerAt,
        scheduleGeneration: 1,
        acknowledgedScheduleGeneration: null,
        source: { kind: 'quick_create', sourceRef: null, originPetId: null },
        createdAt: now,
        updatedAt: now,
      });
    }
    for (let index = 0; index < records; index += 1) {
      const reminderId = ids[index % ids.length];
      this.#record(book, { operationId: randomUUID(), reminderId, kind: index < ids.length ? 'create' : 'edit' }, OTHER_DEVICE, now);
    }
  }

  reset() {
    this.#accounts.clear();
  }
}
