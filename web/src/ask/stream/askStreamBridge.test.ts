import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import { AskStreamBridge } from './askStreamBridge';
import { REQUEST_EVENT, RESPONSE_EVENT } from './messages';
import { ready, TURN_ID } from './testing/streamFixtures';

const ID = '11111111-1111-4111-8111-111111111111';
const OTHER = '22222222-2222-4222-8222-222222222222';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = createFakeBridge({ label: 'ask' });
});
afterEach(() => bridge.uninstall());

async function opened() {
  const stream = new AskStreamBridge(ID);
  const messages: string[] = [];
  const closes = vi.fn();
  stream.addEventListener('message', (event) => messages.push((event as { data: string }).data));
  stream.addEventListener('close', closes);
  expect(stream.readyState).toBe(0);
  await bridge.settle();
  expect(stream.readyState).toBe(1);
  return { stream, messages, closes };
}

describe('AskStreamBridge', () => {
  it("takes responses from the main window for its own subscription only", async () => {
    const { messages } = await opened();
    bridge.deliver(RESPONSE_EVENT, { subscriptionId: ID, data: ready() }, 'pet');
    bridge.deliver(RESPONSE_EVENT, { subscriptionId: OTHER, data: ready() }, 'main');
    bridge.deliver(RESPONSE_EVENT, { subscriptionId: ID, data: ready(), extra: 1 }, 'main');
    bridge.deliver(RESPONSE_EVENT, { subscriptionId: ID, data: ready() }, 'main');
    expect(messages).toEqual([JSON.stringify(ready())]);
  });

  it('sends checked client messages to the main window and refuses the rest', async () => {
    const { stream } = await opened();
    stream.send(JSON.stringify({ type: 'subscribe', turnId: TURN_ID }));
    await bridge.settle();
    expect(bridge.emitted).toEqual([
      { event: REQUEST_EVENT, payload: { subscriptionId: ID, data: { type: 'subscribe', turnId: TURN_ID } }, target: 'main' },
    ]);
    expect(() => stream.send('{"type":"subscribe"}')).toThrow();
    expect(() => stream.send('not json')).toThrow();
  });

  it('closes once: unsubscribes, drops its listener and refuses to send', async () => {
    const { stream, messages, closes } = await opened();
    stream.close();
    stream.close();
    await bridge.settle();
    expect(closes).toHaveBeenCalledTimes(1);
    expect(closes).toHaveBeenCalledWith({ code: 1000, reason: 'Subscription released' });
    expect(bridge.emitted.map((entry) => entry.payload)).toEqual([{ subscriptionId: ID, data: { type: 'unsubscribe' } }]);
    expect(bridge.listenerCount(RESPONSE_EVENT)).toBe(0);
    bridge.deliver(RESPONSE_EVENT, { subscriptionId: ID, data: ready() }, 'main');
    expect(messages).toEqual([]);
    expect(() => stream.send(JSON.stringify({ type: 'unsubscribe' }))).toThrow('Stream bridge unavailable');
  });

  it('closed before its listener is in place, it never opens and drops the listener', async () => {
    const stream = new AskStreamBridge(ID);
    const opens = vi.fn();
    stream.addEventListener('open', opens);
    stream.close();
    await bridge.settle();
    expect(opens).not.toHaveBeenCalled();
    expect(stream.readyState).toBe(3);
    expect(bridge.listenerCount(RESPONSE_EVENT)).toBe(0);
  });
});
