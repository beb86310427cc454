import { beforeEach, describe, expect, it } from 'vitest';

import { type DiagnosticBatch, GONE_WAIT_MS, type IntakeAnswer, createOutbox } from './outbox';
import { memoryArea } from './testing/memoryArea';
import { testRecord } from './testing/records';

const KEY = 'desktop:diagnostic-outbox:v1';
const T0 = 1_700_000_000_000;

interface Pending {
  batch: DiagnosticBatch;
  signal: AbortSignal;
  answer(value: IntakeAnswer): void;
  fail(error: Error): void;
}

function setup(initial?: string) {
  const area = memoryArea();
  if (initial !== undefined) {
    area.values.set(KEY, initial);
  }
  let time = T0;
  const sent: Pending[] = [];
  const outbox = createOutbox({
    area,
    key: KEY,
    now: () => time,
    send: (batch, signal) =>
      new Promise((resolve, reject) => {
        sent.push({ batch, signal, answer: resolve, fail: reject });
        signal.addEventListener('abort', () => reject(new Error('Diagnostic request aborted')));
      }),
  });
  const accept = (pending: Pending) =>
    pending.answer({ status: 200, body: { acceptedIds: pending.batch.events.map((e) => e.id) }, retryAfterMs: null });
  const stored = () => JSON.parse(area.values.get(KEY) ?? 'null');
  return {
    area,
    outbox,
    sent,
    accept,
    stored,
    advance: (ms: number) => (time += ms),
    get now() {
      return time;
    },
  };
}

const record = (overrides = {}) => testRecord({ occurredAt: T0, ...overrides });

// Lets the send's promise and the outbox's continuation run.
const settle = async () => {
  for (let i = 0; i < 5; i += 1) {
    await Promise.resolve();
  }
};

describe('uploads', () => {
  it('sends nothing while no account is set, and at once when one is', async () => {
    const t = setup();
    t.outbox.enqueue(record());
    await t.outbox.flush();
    expect(t.sent).toHaveLength(0);
    t.outbox.setAccount('uid-1');
    const flushing = t.outbox.flush();
    expect(t.sent).toHaveLength(1);
    t.accept(t.sent[0]);
    await flushing;
    expect(t.outbox.size).toBe(0);
  });

  it('sends anonymous records and the current account\'s, never another account\'s', async () => {
    const t = setup();
    t.outbox.enqueue(record({ accountUid: null }));
    t.outbox.enqueue(record({ accountUid: 'uid-1' }));
    t.outbox.enqueue(record({ accountUid: 'uid-2' }));
    t.outbox.setAccount('uid-1');
    void t.outbox.flush();
    expect(t.sent[0].batch.events.map((e) => e.accountUid)).toEqual([null, 'uid-1']);
  });

  it('puts important records first', async () => {
    const t = setup();
    const plain = record();
    const failing = record({ properties: { status: 'failed' } });
    t.outbox.enqueue(plain);
    t.outbox.enqueue(failing);
    t.outbox.setAccount('uid-1');
    void t.outbox.flush();
    expect(t.sent[0].batch.events.map((e) => e.id)).toEqual([failing.id, plain.id]);
  });

  it('takes at most 200 records per batch', async () => {
    const t = setup();
    for (let i = 0; i < 250; i += 1) {
      t.outbox.enqueue(record());
    }
    t.outbox.setAccount('uid-1');
    void t.outbox.flush();
    expect(t.sent[0].batch.events).toHaveLength(200);
  });

  it('keeps a batch within 131,072 bytes', async () => {
    const t = setup();
    // About 12.5 KiB each: ten fit, the eleventh would not.
    const slots = Array.from({ length: 64 }, () => 'a'.repeat(190));
    for (let i = 0; i < 12; i += 1) {
      t.outbox.enqueue(record({ properties: { failed_slots: slots } }));
    }
    t.outbox.setAccount('uid-1');
    void t.outbox.flush();
    const size = new TextEncoder().encode(JSON.stringify(t.sent[0].batch)).length;
    expect(t.sent[0].batch.events).toHaveLength(10);
    expect(size).toBeLessThanOrEqual(131_072);
  });

  it('runs one upload at a time', async () => {
    const t = setup();
    t.outbox.enqueue(record());
    t.outbox.setAccount('uid-1');
    void t.outbox.flush();
    await t.outbox.flush();
    expect(t.sent).toHaveLength(1);
  });
});

describe('answers', () => {
  async function failOnce(t: ReturnType<typeof setup>, answer: IntakeAnswer | Error) {
    const flushing = t.outbox.flush();
    const pending = t.sent.at(-1) as Pending;
    if (answer instanceof Error) {
      pending.fail(answer);
    } else {
      pending.answer(answer);
    }
    await flushing;
  }

  let t: ReturnType<typeof setup>;
  beforeEach(() => {
    t = setup();
    t.outbox.enqueue(record());
    t.outbox.setAccount('uid-1');
  });

  it.each([
    ['503 with Retry-After 120 s', { status: 503, body: null, retryAfterMs: 120_000 }, 120_000],
    ['503 without Retry-After', { status: 503, body: null, retryAfterMs: null }, 30_000],
    ['503 with a hint under the back-off', { status: 503, body: null, retryAfterMs: 5_000 }, 30_000],
    ['503 with a hint over a day', { status: 503, body: null, retryAfterMs: 3 * 86_400_000 }, 86_400_000],
    ['404', { status: 404, body: null, retryAfterMs: null }, GONE_WAIT_MS],
    ['405', { status: 405, body: null, retryAfterMs: 1 }, GONE_WAIT_MS],
    ['410', { status: 410, body: null, retryAfterMs: null }, GONE_WAIT_MS],
    ['426', { status: 426, body: null, retryAfterMs: null }, GONE_WAIT_MS],
    ['401', { status: 401, body: null, retryAfterMs: null }, 3_600_000],
    ['403', { status: 403, body: null, retryAfterMs: 10 * GONE_WAIT_MS }, 3_600_000],
    ['a network failure', new TypeError('Failed to fetch'), 30_000],
    ['a receipt missing an id', { status: 200, body: { acceptedIds: [] }, retryAfterMs: null }, 30_000],
  ])('%s waits the right time and pauses the whole outbox', async (_label, answer, waitMs) => {
    await failOnce(t, answer);
    const [item] = t.outbox.items();
    expect(item.attempts).toBe(1);
    expect(item.nextAt).toBe(t.now + waitMs);
    expect(t.outbox.pausedUntil).toBe(t.now + waitMs);
    await t.outbox.flush();
    expect(t.sent).toHaveLength(1);
  });

  it('doubles the back-off per attempt and drops an item after five', async () => {
    const delays: number[] = [];
    for (let attempt = 1; attempt <= 5; attempt += 1) {
      await failOnce(t, { status: 500, body: null, retryAfterMs: null });
      if (attempt < 5) {
        const [item] = t.outbox.items();
        delays.push(item.nextAt - t.now);
        t.advance(item.nextAt - t.now);
      }
    }
    expect(delays).toEqual([30_000, 60_000, 120_000, 240_000]);
    expect(t.outbox.size).toBe(0);
    expect(t.outbox.dropped).toBe(1);
  });

  it.each([400, 413, 422])('%i discards the batch for good', async (status) => {
    await failOnce(t, { status, body: null, retryAfterMs: null });
    expect(t.outbox.size).toBe(0);
    expect(t.outbox.dropped).toBe(1);
    expect(t.stored().dropped).toBe(1);
  });

  it('an account switch aborts the upload and counts it as a failure', async () => {
    const flushing = t.outbox.flush();
    t.outbox.setAccount('uid-2');
    await flushing;
    expect(t.sent[0].signal.aborted).toBe(true);
    const [item] = t.outbox.items();
    expect(item).toMatchObject({ attempts: 1, deliveryUid: 'uid-1' });
    // Delivery stays with the account it started for.
    t.advance(60_000);
    await t.outbox.flush();
    expect(t.sent).toHaveLength(1);
  });
});

describe('trimming', () => {
  it('drops the oldest unimportant record of a full outbox for a new one', async () => {
    const t = setup();
    const important = record({ properties: { status: 'failed' } });
    t.outbox.enqueue(important);
    const plain = Array.from({ length: 999 }, () => record());
    plain.forEach((r) => t.outbox.enqueue(r));
    const newcomer = record({ properties: { status: 'failed' } });
    t.outbox.enqueue(newcomer);
    const ids = t.outbox.items().map((item) => item.event.id);
    expect(ids).toHaveLength(1_000);
    expect(ids).toContain(important.id);
    expect(ids).not.toContain(plain[0].id);
    expect(ids.at(-1)).toBe(newcomer.id);
    expect(t.outbox.dropped).toBe(1);
  });

  it('keeps the stored form within 1 MiB', async () => {
    const t = setup();
    const slots = Array.from({ length: 64 }, () => 'a'.repeat(190));
    for (let i = 0; i < 100; i += 1) {
      t.outbox.enqueue(record({ properties: { failed_slots: slots } }));
    }
    await settle();
    const text = t.area.values.get(KEY) ?? '';
    const { items, dropped } = JSON.parse(text);
    expect(new TextEncoder().encode(JSON.stringify({ items, dropped })).length).toBeLessThanOrEqual(1_048_576);
    expect(items.length + dropped).toBe(100);
    expect(dropped).toBeGreaterThan(0);
  });

  it.each([
    ['older than 7 days', T0 - 7 * 86_400_000 - 1, false],
    ['exactly 7 days old', T0 - 7 * 86_400_000, true],
    ['61 s in the future', T0 + 61_000, false],
    ['60 s in the future', T0 + 60_000, true],
  ])('a record %s is kept: %s', (_label, occurredAt, kept) => {
    const t = setup();
    t.outbox.enqueue(record({ occurredAt }));
    expect(t.outbox.size).toBe(kept ? 1 : 0);
  });

  it('ignores a record already queued and counts an invalid one as dropped', () => {
    const t = setup();
    const r = record();
    t.outbox.enqueue(r);
    t.outbox.enqueue({ ...r });
    t.outbox.enqueue({ ...record(), anonymous: true });
    expect(t.outbox.size).toBe(1);
    expect(t.outbox.dropped).toBe(1);
  });
});

describe('loading', () => {
  const item = (overrides = {}) => ({ event: record(), attempts: 0, nextAt: 0, deliveryUid: null, ...overrides });

  it('keeps valid items only and cuts the pause to a day', () => {
    const stored = {
      items: [
        item(),
        item({ attempts: 5 }),
        item({ nextAt: 'soon' }),
        item({ event: record({ accountUid: 'uid-1' }), deliveryUid: 'uid-2' }),
        item({ event: record({ accountUid: null }), deliveryUid: 'uid-2' }),
      ],
      dropped: 4,
      pausedUntil: T0 + 30 * 86_400_000,
    };
    const t = setup(JSON.stringify(stored));
    expect(t.outbox.size).toBe(2);
    expect(t.outbox.dropped).toBe(4);
    expect(t.outbox.pausedUntil).toBe(T0 + 86_400_000);
  });

  it('ignores stored text over 2,097,152 characters and unreadable text', () => {
    const huge = JSON.stringify({ items: [item()], dropped: 0, pausedUntil: 0, pad: ' '.repeat(2_097_152) });
    expect(setup(huge).outbox.size).toBe(0);
    expect(setup('{not json').outbox.size).toBe(0);
  });

  it('survives a restart', async () => {
    const first = setup();
    first.outbox.enqueue(record());
    await settle();
    const second = setup(first.area.values.get(KEY));
    expect(second.outbox.items()).toEqual(first.outbox.items());
  });
});
