// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import { createAskGate } from './askGate';
import { publishGateSnapshot, startAskRelays } from './askRelays';

let bridge: FakeBridge;
let stop: () => void;
const askShortcut = vi.fn(() => Promise.resolve(null));

const ON = { activated: true, paused: false, capabilities: ['ask'], personalAssistantReady: true };

beforeEach(async () => {
  bridge = createFakeBridge({ label: 'main' });
  bridge.handle('get_ask_native_state', () => ({ petReady: true, askVisible: false }));
  bridge.handle('set_ask_shortcut_available', () => true);
  askShortcut.mockClear();
  const gate = createAskGate({
    requests: { accountState: () => Promise.resolve(ON), agentAllowed: () => Promise.resolve(true) },
    publish: publishGateSnapshot,
  });
  stop = startAskRelays({
    gate,
    askShortcut,
    session: { current: () => ({ authReady: true, uid: 'user-1' }), subscribe: () => () => undefined },
  });
  await bridge.settle();
});

afterEach(() => {
  stop();
  bridge.uninstall();
});

const sent = (event: string) => bridge.emitted.filter((emit) => emit.event === event);

describe("the main window's Ask relays", () => {
  it('publish the gate to the Ask window and as the shortcut availability', () => {
    const snapshots = sent('ask://gate-snapshot-changed');
    expect(snapshots.map(({ payload, target }) => [(payload as { admission: string }).admission, target])).toEqual([
      ['pending', 'ask'],
      ['ready', 'ask'],
    ]);
    expect(bridge.callsTo('set_ask_shortcut_available')).toEqual([{ available: false }, { available: true }]);
  });

  it.each<[string, string, unknown, string, number]>([
    ['a shortcut from native', 'ask://shortcut-requested', null, 'native', 1],
    ['a shortcut from the pet', 'ask://shortcut-requested', { method: 'Click pet' }, 'pet', 1],
    ['a shortcut from the Ask window', 'ask://shortcut-requested', null, 'ask', 0],
  ])('%s presents Ask %d time(s)', async (_, event, payload, source, times) => {
    bridge.deliver(event, payload, source);
    await bridge.settle();
    expect(askShortcut).toHaveBeenCalledTimes(times);
  });

  it.each<[string, unknown, string, number]>([
    ['from the Ask window', { version: 6 }, 'ask', 1],
    ['from the pet', { version: 6 }, 'pet', 0],
    ['of version 5', { version: 5 }, 'ask', 0],
    ['with an extra key', { version: 6, more: true }, 'ask', 0],
  ])('answers a gate snapshot request %s %d time(s)', async (_, payload, source, times) => {
    const before = sent('ask://gate-snapshot-changed').length;
    bridge.deliver('ask://gate-snapshot-request', payload, source);
    await bridge.settle();
    expect(sent('ask://gate-snapshot-changed').length - before).toBe(times);
  });

  it('hands the native Ask state to the pet, from native only, and answers the pet asking for it', async () => {
    const visibility = () => sent('assistant-chat-bubble://visibility');
    expect(visibility()).toEqual([
      { event: 'assistant-chat-bubble://visibility', payload: { petReady: true, askVisible: false }, target: 'pet' },
    ]);
    bridge.deliver('ask://native-state-changed', { petReady: true, askVisible: true }, 'pet');
    bridge.deliver('ask://native-state-changed', { petReady: true, askVisible: true, extra: 1 }, 'native');
    expect(visibility()).toHaveLength(1);
    bridge.deliver('ask://native-state-changed', { petReady: false, askVisible: true }, 'native');
    bridge.deliver('assistant-chat-bubble://visibility-request', null, 'ask');
    bridge.deliver('assistant-chat-bubble://visibility-request', null, 'pet');
    await bridge.settle();
    expect(visibility().map(({ payload }) => payload)).toEqual([
      { petReady: true, askVisible: false },
      { petReady: false, askVisible: true },
      { petReady: false, askVisible: true },
    ]);
  });
});
