import { afterEach, describe, expect, it } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import { ASK_PAGE_GONE_EVENT, REQUEST_EVENT, RESPONSE_EVENT, STREAM_PUSH_EVENT } from '../../ask/stream/messages';
import { ready, TURN_ID } from '../../ask/stream/testing/streamFixtures';
import { installAssistantStreamRelay } from './installAssistantStreamRelay';

const ID = '11111111-1111-4111-8111-111111111111';
const CAPABILITIES = ['assistant-turn-stream-v1'];

let bridge: FakeBridge;
afterEach(() => bridge.uninstall());

async function installed() {
  bridge = createFakeBridge({ label: 'main' });
  const sent: Record<string, unknown>[] = [];
  let refreshed = 0;
  const relay = installAssistantStreamRelay({
    send: (frame) => {
      sent.push(frame);
    },
    refreshCredentials: () => {
      refreshed += 1;
    },
  });
  await bridge.settle();
  relay.state(true, CAPABILITIES);
  return { relay, sent, refreshed: () => refreshed };
}

describe('installAssistantStreamRelay', () => {
  it('acts on requests stamped by the Ask window only', async () => {
    const { sent } = await installed();
    const request = { subscriptionId: ID, data: { type: 'subscribe', turnId: TURN_ID } };
    for (const sender of ['pet', 'main', 'native', 'report']) {
      bridge.deliver(REQUEST_EVENT, request, sender);
    }
    expect(sent).toEqual([]);
    bridge.deliver(REQUEST_EVENT, request, 'ask');
    expect(sent).toEqual([request]);
  });

  it('frees the Ask page\'s subscriptions when native says the page went, and only then', async () => {
    const { sent } = await installed();
    const subscribe = { subscriptionId: ID, data: { type: 'subscribe', turnId: TURN_ID } };
    bridge.deliver(REQUEST_EVENT, subscribe, 'ask');
    for (const sender of ['ask', 'main', 'pet']) {
      bridge.deliver(ASK_PAGE_GONE_EVENT, null, sender);
    }
    expect(sent).toEqual([subscribe]);
    bridge.deliver(ASK_PAGE_GONE_EVENT, null, 'native');
    expect(sent).toEqual([subscribe, { subscriptionId: ID, data: { type: 'unsubscribe' } }]);
    // Nothing is said to the page that went.
    await bridge.settle();
    expect(bridge.emitted.filter((record) => record.event === RESPONSE_EVENT)).toEqual([]);
  });

  it("sends the back end's answers to the Ask window, and stops listening when disposed", async () => {
    const { relay, sent } = await installed();
    bridge.deliver(REQUEST_EVENT, { subscriptionId: ID, data: { type: 'subscribe', turnId: TURN_ID } }, 'ask');
    relay.frame({ type: 'event.push', id: 'f', timestamp: 't', payload: { event: STREAM_PUSH_EVENT, subscriptionId: ID, data: ready() } });
    await bridge.settle();
    expect(bridge.emitted).toContainEqual({ event: RESPONSE_EVENT, payload: { subscriptionId: ID, data: ready() }, target: 'ask' });

    relay.dispose();
    await bridge.settle();
    expect(bridge.emitted).toContainEqual({
      event: RESPONSE_EVENT,
      payload: { subscriptionId: ID, data: { type: 'stream.error', code: 'unavailable' } },
      target: 'ask',
    });
    expect(bridge.listenerCount(REQUEST_EVENT)).toBe(0);
    expect(bridge.listenerCount(ASK_PAGE_GONE_EVENT)).toBe(0);
    bridge.deliver(REQUEST_EVENT, { subscriptionId: ID, data: { type: 'subscribe', turnId: TURN_ID } }, 'ask');
    expect(sent).toHaveLength(1);
  });
});
