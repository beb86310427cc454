import { describe, expect, it } from 'vitest';

import { createWebChannelTransport, type WebChannelBridge } from './webChannelTransport';

function signal<Args extends unknown[]>() {
  const slots: ((...args: Args) => void)[] = [];
  return {
    connect: (slot: (...args: Args) => void) => slots.push(slot),
    fire: (...args: Args) => slots.forEach((slot) => slot(...args)),
  };
}

// The shell's bridge object as the page sees it through the web channel.
function nativeObject() {
  const invoked: { callId: string; name: string; argsJson: string }[] = [];
  const object = {
    invoke: (callId: string, name: string, argsJson: string) =>
      invoked.push({ callId, name, argsJson }),
    label: (callback: (label: string) => void) => callback('pet'),
    answered: signal<[string, boolean, string]>(),
    eventDelivered: signal<[string, string, string]>(),
    channelMessage: signal<[string, number, string]>(),
    channelEnd: signal<[string, number]>(),
  };
  return { object: object satisfies WebChannelBridge, invoked };
}

describe('web-channel transport', () => {
  it('matches answers to their calls by call id, whatever their order', async () => {
    const native = nativeObject();
    const transport = createWebChannelTransport(Promise.resolve(native.object));
    const first = transport.call('get_settings', '{}');
    const second = transport.call('set_locale', '{"locale":"ja"}');
    // Queued behind both calls on the same bridge object, so both were sent once it answers.
    await expect(transport.label()).resolves.toBe('pet');
    expect(native.invoked).toHaveLength(2);
    const [a, b] = native.invoked;
    expect(a.callId).not.toBe(b.callId);
    expect([a.name, a.argsJson]).toEqual(['get_settings', '{}']);

    native.object.answered.fire('another-page-call', true, '"ignored"');
    native.object.answered.fire(b.callId, false, '"Unsupported locale"');
    native.object.answered.fire(a.callId, true, '{"locale":"en"}');

    await expect(first).resolves.toEqual({ ok: true, json: '{"locale":"en"}' });
    await expect(second).resolves.toEqual({ ok: false, json: '"Unsupported locale"' });
  });

  it('hands events and channel traffic to the page', async () => {
    const native = nativeObject();
    const transport = createWebChannelTransport(Promise.resolve(native.object));
    const seen: unknown[] = [];
    transport.attach({
      event: (...args) => seen.push(['event', ...args]),
      channelMessage: (...args) => seen.push(['message', ...args]),
      channelEnd: (...args) => seen.push(['end', ...args]),
    });
    await transport.label();

    native.object.eventDelivered.fire('settings://changed', '{}', 'native');
    native.object.channelMessage.fire('c1', 0, '{"phase":"download"}');
    native.object.channelEnd.fire('c1', 0);

    expect(seen).toEqual([
      ['event', 'settings://changed', '{}', 'native'],
      ['message', 'c1', 0, '{"phase":"download"}'],
      ['end', 'c1', 0],
    ]);
  });
});
