// The persistent queue of diagnostic records and its uploads: one batch at a time, receipts
// checked, failures retried with back-off while the whole queue waits.
import type { StorageArea } from '../storage';
import { utf8Length } from './jsonSize';
import { type DiagnosticRecord, isImportant, isValidRecord } from './record';

export const OUTBOX_LIMITS = {
  items: 1_000,
  storedBytes: 1_048_576,
  attempts: 5,
  maxAgeMs: 7 * 24 * 3_600_000,
  maxFutureMs: 60_000,
  loadChars: 2_097_152,
  maxPauseMs: 24 * 3_600_000,
  batchRecords: 200,
  batchBytes: 131_072,
  flushAtItems: 200,
} as const;

export const RETRY_BASE_MS = 30_000;
export const GONE_WAIT_MS = 6 * 3_600_000;
export const REFUSED_ACCESS_WAIT_MS = 3_600_000;
const MAX_HINT_MS = 24 * 3_600_000;
const MAX_DELIVERY_UID = 128;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export interface OutboxItem {
  event: DiagnosticRecord;
  attempts: number;
  nextAt: number;
  deliveryUid: string | null;
}

export interface DiagnosticBatch {
  events: DiagnosticRecord[];
}

// What the intake answered. A failure to get an answer (network, time-out, abort) rejects.
export interface IntakeAnswer {
  status: number;
  // Only read for 2xx answers.
  body: unknown;
  retryAfterMs: number | null;
}

export type SendBatch = (batch: DiagnosticBatch, signal: AbortSignal) => Promise<IntakeAnswer>;

export interface OutboxOptions {
  area: StorageArea;
  key: string;
  // null: there is no intake; the queue is only kept within its limits.
  send: SendBatch | null;
  now: () => number;
}

interface Entry {
  item: OutboxItem;
  // The item's JSON text as stored and its size; null once the item changed.
  text: string | null;
  bytes: number | null;
  important: boolean;
  inFlight: boolean;
}

export interface Outbox {
  enqueue(record: DiagnosticRecord): void;
  flush(): Promise<void>;
  setAccount(uid: string | null): void;
  readonly size: number;
  readonly dropped: number;
  readonly pausedUntil: number;
  items(): readonly OutboxItem[];
}

function readItem(value: unknown): OutboxItem | null {
  if (typeof value !== 'object' || value === null) {
    return null;
  }
  const { event, attempts, nextAt, deliveryUid } = value as Record<string, unknown>;
  if (
    !isValidRecord(event) ||
    typeof attempts !== 'number' ||
    !Number.isInteger(attempts) ||
    attempts < 0 ||
    attempts >= OUTBOX_LIMITS.attempts ||
    typeof nextAt !== 'number' ||
    !Number.isFinite(nextAt) ||
    !(
      deliveryUid === null ||
      (typeof deliveryUid === 'string' && deliveryUid.length <= MAX_DELIVERY_UID)
    )
  ) {
    return null;
  }
  if (event.accountUid !== null && deliveryUid !== null && event.accountUid !== deliveryUid) {
    return null;
  }
  return { event, attempts, nextAt, deliveryUid };
}

function isReceiptFor(body: unknown, sent: readonly Entry[]): boolean {
  if (typeof body !== 'object' || body === null) {
    return false;
  }
  const ids = (body as { acceptedIds?: unknown }).acceptedIds;
  if (
    !Array.isArray(ids) ||
    ids.length > OUTBOX_LIMITS.batchRecords ||
    ids.length !== sent.length ||
    !ids.every((id) => typeof id === 'string' && UUID.test(id))
  ) {
    return false;
  }
  const accepted = new Set(ids);
  return sent.every((entry) => accepted.has(entry.item.event.id));
}

export function retryDelayMs(attempts: number, hintMs: number | null): number {
  const backOff = RETRY_BASE_MS * 2 ** Math.max(0, attempts - 1);
  return Math.max(backOff, Math.min(Math.max(hintMs ?? 0, 0), MAX_HINT_MS));
}

// The wait a refusing status asks for; undefined for statuses that are not a wait.
function statusWaitMs(status: number): number | undefined {
  if ([404, 405, 410, 426].includes(status)) {
    return GONE_WAIT_MS;
  }
  if (status === 401 || status === 403) {
    return REFUSED_ACCESS_WAIT_MS;
  }
  return undefined;
}

export function createOutbox(options: OutboxOptions): Outbox {
  const { area, key, send, now } = options;
  let entries: Entry[] = [];
  let dropped = 0;
  let pausedUntil = 0;
  let account: string | null = null;
  let inFlight: AbortController | null = null;
  let storeScheduled = false;

  const textOf = (entry: Entry) => (entry.text ??= JSON.stringify(entry.item));
  const bytesOf = (entry: Entry) => (entry.bytes ??= utf8Length(textOf(entry)));
  const changed = (entry: Entry) => {
    entry.text = null;
    entry.bytes = null;
  };
  const entryOf = (item: OutboxItem): Entry => ({
    item,
    text: null,
    bytes: null,
    important: isImportant(item.event.name, item.event.properties),
    inFlight: false,
  });

  function storedBytes(): number {
    let bytes = utf8Length(`{"items":[],"dropped":${dropped}}`) + Math.max(0, entries.length - 1);
    for (const entry of entries) {
      bytes += bytesOf(entry);
    }
    return bytes;
  }

  function storeNow(): void {
    storeScheduled = false;
    const items = entries.map(textOf).join(',');
    // A refused or full storage leaves the queue in memory only.
    area.write(key, `{"items":[${items}],"dropped":${dropped},"pausedUntil":${pausedUntil}}`);
  }

  // Many records can arrive in one task; they are written once, at its end.
  function scheduleStore(): void {
    if (!storeScheduled) {
      storeScheduled = true;
      queueMicrotask(() => {
        if (storeScheduled) {
          storeNow();
        }
      });
    }
  }

  function trim(): void {
    const time = now();
    const oldest = time - OUTBOX_LIMITS.maxAgeMs;
    const latest = time + OUTBOX_LIMITS.maxFutureMs;
    const kept = entries.filter(
      (entry) =>
        entry.inFlight ||
        (entry.item.event.occurredAt >= oldest &&
          entry.item.event.occurredAt <= latest &&
          entry.item.attempts < OUTBOX_LIMITS.attempts),
    );
    dropped += entries.length - kept.length;
    entries = kept;
    let bytes = storedBytes();
    while (entries.length > OUTBOX_LIMITS.items || bytes > OUTBOX_LIMITS.storedBytes) {
      let index = entries.findIndex((entry) => !entry.important && !entry.inFlight);
      if (index < 0) {
        index = entries.findIndex((entry) => !entry.inFlight);
      }
      if (index < 0) {
        break;
      }
      const [removed] = entries.splice(index, 1);
      dropped += 1;
      bytes -= bytesOf(removed) + (entries.length > 0 ? 1 : 0);
      bytes += utf8Length(String(dropped)) - utf8Length(String(dropped - 1));
    }
  }

  function load(): void {
    try {
      const text = area.read(key);
      if (text === null || text.length > OUTBOX_LIMITS.loadChars) {
        return;
      }
      const stored = JSON.parse(text) as Record<string, unknown>;
      const pause = stored.pausedUntil;
      pausedUntil =
        typeof pause === 'number' && Number.isFinite(pause)
          ? Math.min(pause, now() + OUTBOX_LIMITS.maxPauseMs)
          : 0;
      const lost = stored.dropped;
      dropped = typeof lost === 'number' && Number.isSafeInteger(lost) && lost >= 0 ? lost : 0;
      const items = Array.isArray(stored.items) ? stored.items : [];
      const seen = new Set<string>();
      for (const value of items) {
        const item = readItem(value);
        if (item !== null && !seen.has(item.event.id)) {
          seen.add(item.event.id);
          entries.push(entryOf(item));
          if (entries.length === OUTBOX_LIMITS.items) {
            break;
          }
        }
      }
    } catch {
      entries = [];
      dropped = 0;
      pausedUntil = 0;
    }
    trim();
  }

  function candidates(uid: string): Entry[] {
    const time = now();
    const due = entries.filter(
      ({ item }) =>
        item.nextAt <= time &&
        (item.event.accountUid === null || item.event.accountUid === uid) &&
        (item.deliveryUid === null || item.deliveryUid === uid),
    );
    return [...due.filter((entry) => entry.important), ...due.filter((e) => !e.important)];
  }

  function takeBatch(uid: string): Entry[] {
    const batch: Entry[] = [];
    let bytes = utf8Length('{"events":[]}');
    for (const entry of candidates(uid)) {
      if (batch.length === OUTBOX_LIMITS.batchRecords) {
        break;
      }
      const size = utf8Length(JSON.stringify(entry.item.event)) + (batch.length > 0 ? 1 : 0);
      if (bytes + size > OUTBOX_LIMITS.batchBytes) {
        break;
      }
      bytes += size;
      batch.push(entry);
    }
    return batch;
  }

  function retry(sent: readonly Entry[], hintMs: number | null): void {
    const time = now();
    for (const entry of sent) {
      entry.item.nextAt = time + retryDelayMs(entry.item.attempts, hintMs);
      changed(entry);
      pausedUntil = Math.max(pausedUntil, entry.item.nextAt);
    }
  }

  function remove(sent: readonly Entry[]): void {
    const gone = new Set(sent);
    entries = entries.filter((entry) => !gone.has(entry));
  }

  function settle(sent: readonly Entry[], answer: IntakeAnswer): void {
    const { status } = answer;
    if (status >= 200 && status < 300) {
      if (isReceiptFor(answer.body, sent)) {
        remove(sent);
      } else {
        console.warn('[diagnostics] upload failed: Invalid diagnostic receipt');
        retry(sent, null);
      }
      return;
    }
    if (status === 400 || status === 413 || status === 422) {
      remove(sent);
      dropped += sent.length;
      return;
    }
    retry(sent, statusWaitMs(status) ?? answer.retryAfterMs);
  }

  async function flush(): Promise<void> {
    const uid = account;
    if (inFlight !== null || uid === null || now() < pausedUntil) {
      return;
    }
    trim();
    storeNow();
    const batch = send === null ? [] : takeBatch(uid);
    if (send === null || batch.length === 0) {
      return;
    }
    const controller = new AbortController();
    inFlight = controller;
    for (const entry of batch) {
      entry.inFlight = true;
      entry.item.deliveryUid = uid;
      entry.item.attempts += 1;
      changed(entry);
    }
    storeNow();
    try {
      const answer = await send({ events: batch.map((entry) => entry.item.event) }, controller.signal);
      settle(batch, answer);
    } catch {
      retry(batch, null);
    } finally {
      for (const entry of batch) {
        entry.inFlight = false;
      }
      inFlight = null;
      trim();
      storeNow();
    }
  }

  load();

  return {
    enqueue(record) {
      if (!isValidRecord(record)) {
        dropped += 1;
        return;
      }
      if (entries.some((entry) => entry.item.event.id === record.id)) {
        return;
      }
      entries.push(
        entryOf({ event: record, attempts: 0, nextAt: 0, deliveryUid: record.accountUid }),
      );
      trim();
      scheduleStore();
    },
    flush,
    setAccount(uid) {
      if (uid === account) {
        return;
      }
      account = uid;
      // The batch was taken for the previous account.
      inFlight?.abort();
    },
    get size() {
      return entries.length;
    },
    get dropped() {
      return dropped;
    },
    get pausedUntil() {
      return pausedUntil;
    },
    items: () => entries.map((entry) => entry.item),
  };
}
