import { describe, expect, it, vi } from 'vitest';

import type { PushFrame } from '../../device-socket/frames';
import { STREAM_PUSH_EVENT } from '../../ask/stream/messages';
import { ready, TURN_ID } from '../../ask/stream/testing/streamFixtures';
import { AssistantStreamRelay, offeredKind } from './assistantStreamRelay';

const ALL = [
  'assistant-turn-stream-v1',
  'assistant-turn-preview-v1',
  'assistant-turn-timeline-v1',
  'assistant-turn-tools-v1',
];
const ids = ['11111111-1111-4111-8111-111111111111', '22222222-2222-4222-8222-222222222222',
  '33333333-3333-4333-8333-333333333333', '44444444-4444-4444-8444-444444444444',
  '55555555-5555-4555-8555-555555555555'];

function relay() {
  const sent: Record<string, any>[] = [];
  const delivered: { id: string; data: unknown }[] = [];
  const operations = {
    send: vi.fn((frame: Record<string, unknown>) => {
      sent.push(frame);
    }),
    deliver: vi.fn(async (id: string, data: unknown) => {
      delivered.push({ id, data });
    }),
    refreshCredentials: vi.fn(),
  };
  const subject = new AssistantStreamRelay(operations);
  const subscribe = (id: string, type = 'subscribe.tools', extra: Record<string, unknown> = {}) =>
    subject.receive({ subscriptionId: id, data: { type, turnId: TURN_ID, ...extra } });
  const push = (id: string, data: unknown): PushFrame => ({
    type: 'event.push',
    id: 'f',
    timestamp: 't',
    payload: { event: STREAM_PUSH_EVENT, subscriptionId: id, data },
  });
  return { subject, sent, delivered, operations, subscribe, push };
}

describe('AssistantStreamRelay', () => {
  it('a fifth subscription gets "unavailable" at once and the four others go on', () => {
    const { subject, sent, delivered, subscribe } = relay();
    subject.state(true, ALL);
    ids.forEach((id) => subscribe(id));
    expect(sent.map((frame) => frame.subscriptionId)).toEqual(ids.slice(0, 4));
    expect(delivered).toEqual([{ id: ids[4], data: { type: 'stream.error', code: 'unavailable' } }]);
    subject.receive({ subscriptionId: ids[0], data: { type: 'ack', frameId: 1 } });
    expect(sent.at(-1)).toEqual({ subscriptionId: ids[0], data: { type: 'ack', frameId: 1 } });
    expect(subject.size).toBe(4);
  });

  it('the Ask page gone frees its slots: sent ones are unsubscribed, nothing answers it, new pages get all four', () => {
    const { subject, sent, delivered, subscribe, push } = relay();
    subject.state(true, ALL);
    ids.slice(0, 4).forEach((id) => subscribe(id));
    sent.length = 0;

    subject.releaseAll();
    expect(sent).toEqual(ids.slice(0, 4).map((id) => ({ subscriptionId: id, data: { type: 'unsubscribe' } })));
    expect(delivered).toEqual([]);
    expect(subject.size).toBe(0);
    // The old page's late frames and acks reach nobody.
    subject.frame(push(ids[0], ready()));
    subject.receive({ subscriptionId: ids[1], data: { type: 'ack', frameId: 1 } });
    expect(delivered).toEqual([]);
    expect(sent).toHaveLength(4);

    sent.length = 0;
    ids.slice(1).forEach((id) => subscribe(id));
    expect(sent.map((frame) => frame.subscriptionId)).toEqual(ids.slice(1));
    expect(delivered).toEqual([]);
  });

  it('offline, the page gone drops its waiting subscriptions without sending anything', () => {
    const { subject, sent, delivered, subscribe } = relay();
    ids.slice(0, 4).forEach((id) => subscribe(id));
    subject.releaseAll();
    subject.state(true, ALL);
    expect(sent).toEqual([]);
    expect(delivered).toEqual([]);
    expect(subject.size).toBe(0);
  });

  it('a repeated subscribe under a held id replaces it and goes out again', () => {
    const { subject, sent, subscribe } = relay();
    subject.state(true, ALL);
    subscribe(ids[0]);
    subscribe(ids[0], 'subscribe', { after: '1-7' });
    expect(sent.map((frame) => frame.data)).toEqual([
      { type: 'subscribe.tools', turnId: TURN_ID },
      { type: 'subscribe', turnId: TURN_ID, after: '1-7' },
    ]);
    expect(subject.size).toBe(1);
  });

  it.each([
    ['subscribe.tools', ALL, 'subscribe.tools'],
    ['subscribe.tools', ALL.slice(0, 3), 'subscribe.timeline'],
    ['subscribe.tools', ALL.slice(0, 2), 'subscribe.preview'],
    ['subscribe.tools', [ALL[0], ALL[3]], 'subscribe.tools'],
    ['subscribe.timeline', [ALL[0], ALL[3]], 'subscribe'],
    ['subscribe.timeline', [ALL[0], ALL[1], ALL[3]], 'subscribe.preview'],
    ['subscribe.preview', ALL, 'subscribe.preview'],
    ['subscribe', ALL, 'subscribe'],
  ] as const)('%s with %j goes out as %s', (asked, capabilities, expected) => {
    expect(offeredKind(asked, new Set(capabilities))).toBe(expected);
  });

  it('without the stream capability a subscription is answered "protocol-error" and forgotten', () => {
    const { subject, sent, delivered, subscribe } = relay();
    subject.state(true, [ALL[1]]);
    subscribe(ids[0]);
    expect(sent).toEqual([]);
    expect(delivered).toEqual([{ id: ids[0], data: { type: 'stream.error', code: 'protocol-error' } }]);
    expect(subject.size).toBe(0);
  });

  it('offline fails sent subscriptions "unavailable" and keeps unsent ones until online', () => {
    const { subject, sent, delivered, subscribe } = relay();
    subject.state(true, ALL);
    subscribe(ids[0]);
    subject.state(false, []);
    subscribe(ids[1]);
    expect(delivered).toEqual([{ id: ids[0], data: { type: 'stream.error', code: 'unavailable' } }]);
    expect(sent).toHaveLength(1);
    subject.state(true, ALL);
    expect(sent.map((frame) => frame.subscriptionId)).toEqual([ids[0], ids[1]]);
    expect(subject.size).toBe(1);
  });

  it('"token-expired" refreshes the credentials; "stream.end" and errors keep the subscription; unsubscribe forgets it', () => {
    const { subject, sent, delivered, operations, subscribe, push } = relay();
    subject.state(true, ALL);
    subscribe(ids[0]);
    subject.frame(push(ids[0], ready()));
    subject.frame(push(ids[0], { type: 'stream.error', code: 'token-expired' }));
    subject.frame(push(ids[1], ready()));
    subject.frame(push(ids[0], { type: 'ready', version: 9, turnId: TURN_ID }));
    expect(operations.refreshCredentials).toHaveBeenCalledTimes(1);
    expect(delivered.map((entry) => entry.data)).toEqual([ready(), { type: 'stream.error', code: 'token-expired' }]);
    expect(subject.size).toBe(1);
    subject.receive({ subscriptionId: ids[0], data: { type: 'unsubscribe' } });
    expect(sent.at(-1)).toEqual({ subscriptionId: ids[0], data: { type: 'unsubscribe' } });
    expect(subject.size).toBe(0);
    subject.frame(push(ids[0], ready()));
    expect(delivered).toHaveLength(2);
  });

  it('an auth error answers every held subscription with its code and forgets them', () => {
    const { subject, delivered, subscribe } = relay();
    subject.state(true, ALL);
    subscribe(ids[0]);
    subject.state(false, []);
    subscribe(ids[1]);
    delivered.length = 0;
    subject.authError('token-revoked');
    expect(delivered).toEqual([{ id: ids[1], data: { type: 'stream.error', code: 'token-revoked' } }]);
    expect(subject.size).toBe(0);
  });

  it('a delivery the Ask window refuses ends the subscription as its unsubscribe would', async () => {
    const { subject, sent, operations, subscribe, push } = relay();
    operations.deliver.mockRejectedValueOnce(new Error('no window "ask"'));
    subject.state(true, ALL);
    subscribe(ids[0]);
    subject.frame(push(ids[0], ready()));
    await Promise.resolve();
    await Promise.resolve();
    expect(sent.at(-1)).toEqual({ subscriptionId: ids[0], data: { type: 'unsubscribe' } });
    expect(subject.size).toBe(0);
  });

  it('ignores requests that are not of the window-event format', () => {
    const { subject, sent, subscribe } = relay();
    subject.state(true, ALL);
    subject.receive({ subscriptionId: 'not-a-uuid', data: { type: 'subscribe', turnId: TURN_ID } });
    subject.receive({ subscriptionId: ids[0], data: { type: 'subscribe', turnId: TURN_ID }, extra: true });
    subject.receive({ subscriptionId: ids[0], data: { type: 'ack', frameId: 0 } });
    subscribe(ids[1], 'subscribe.everything');
    expect(sent).toEqual([]);
  });
});
