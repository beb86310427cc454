import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { EventRecord } from './eventRecord';
import { emit, emitTo, listen, once } from './events';
import { createFakeBridge, type FakeBridge } from './fakeBridge';

describe('events', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = createFakeBridge({ label: 'pet' });
  });
  afterEach(() => {
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  it('hands matching events to the handler with their registration id and sender', async () => {
    const records: EventRecord[] = [];
    await listen('settings://changed', (record) => records.push(record));
    const [{ event }] = bridge.callsTo('plugin:event|listen');

    bridge.deliver('settings://changed', { locale: 'ja' });
    bridge.deliver('screensaver://state', { mode: 'off' });
    bridge.deliver('settings://changed', null, 'main');

    expect(event).toBe('settings://changed');
    expect(records).toEqual([
      { event: 'settings://changed', id: 1, payload: { locale: 'ja' }, source: 'native' },
      { event: 'settings://changed', id: 1, payload: null, source: 'main' },
    ]);
  });

  it('removes the local handler at once on release, then the native registration', async () => {
    const handler = vi.fn();
    const release = await listen('app://quit-requested', handler);
    expect(bridge.listenerCount('app://quit-requested')).toBe(1);

    const released = release();
    bridge.deliver('app://quit-requested');
    await released;
    await release();

    expect(handler).not.toHaveBeenCalled();
    expect(bridge.callsTo('plugin:event|unlisten')).toEqual([
      { event: 'app://quit-requested', eventId: 1 },
    ]);
    expect(bridge.listenerCount('app://quit-requested')).toBe(0);
  });

  it('once releases before its handler runs and hears only the first event', async () => {
    const unlistenCallsSeen: number[] = [];
    const payloads: unknown[] = [];
    await once('report://open', (record) => {
      unlistenCallsSeen.push(bridge.callsTo('plugin:event|unlisten').length);
      payloads.push(record.payload);
    });

    bridge.deliver('report://open', 1);
    bridge.deliver('report://open', 2);
    await bridge.settle();

    expect(payloads).toEqual([1]);
    expect(unlistenCallsSeen).toEqual([1]);
    expect(bridge.listenerCount('report://open')).toBe(0);
  });

  it('keeps other handlers running when one throws', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const second = vi.fn();
    await listen('desktop-network-changed', () => {
      throw new Error('handler fault');
    });
    await listen('desktop-network-changed', second);
    bridge.deliver('desktop-network-changed');
    expect(second).toHaveBeenCalledOnce();
  });

  it('rejects a refused registration with the refusal text', async () => {
    bridge.fail('plugin:event|listen', 'Command plugin:event|listen not allowed by ACL');
    await expect(listen('settings://changed', vi.fn())).rejects.toBe(
      'Command plugin:event|listen not allowed by ACL',
    );
  });

  it.each([
    ['emit reaches every window, this one too', () => emit('x://ping', { n: 1 }), null, true],
    ['emitTo this window reaches it', () => emitTo('pet', 'x://ping', { n: 1 }), 'pet', true],
    ['emitTo another window does not', () => emitTo('main', 'x://ping', { n: 1 }), 'main', false],
  ])('%s', async (_, send, target, heardHere) => {
    const heard = vi.fn();
    await listen('x://ping', heard);
    await send();
    expect(bridge.emitted).toEqual([{ event: 'x://ping', payload: { n: 1 }, target }]);
    expect(heard.mock.calls.length).toBe(heardHere ? 1 : 0);
    if (heardHere) {
      expect(heard.mock.calls[0][0]).toMatchObject({ payload: { n: 1 }, source: 'pet' });
    }
  });

  it('emits without a payload as null', async () => {
    await emit('assistant-chat-bubble://visibility-request');
    expect(bridge.emitted).toEqual([
      { event: 'assistant-chat-bubble://visibility-request', payload: null, target: null },
    ]);
  });
});
