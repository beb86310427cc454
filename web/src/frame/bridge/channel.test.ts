import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { Channel } from './channel';
import { createFakeBridge, type FakeBridge } from './fakeBridge';
import { invoke } from './invoke';

type Step = number | { end: number };

describe('Channel', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = createFakeBridge();
  });
  afterEach(() => bridge.uninstall());

  // The channel as the native side sees it: the id it received in the command's arguments.
  async function passToCommand<T>(channel: Channel<T>): Promise<string> {
    bridge.handle('install_cached_update', () => null);
    await invoke('install_cached_update', { onEvent: channel });
    return bridge.callsTo('install_cached_update')[0].onEvent.channelId as string;
  }

  it.each<[string, Step[], number[], boolean]>([
    ['out of order, then the end marker', [2, 0, 1, { end: 2 }], [0, 1, 2], true],
    ['the end marker first', [{ end: 2 }, 1, 2, 0], [0, 1, 2], true],
    ['a gap before the end', [0, 2, { end: 2 }], [0], false],
    ['a repeated index', [0, 0, 1, { end: 1 }], [0, 1], true],
  ])('%s', async (_, steps, delivered, dropped) => {
    const seen: number[] = [];
    const channel = new Channel<{ index: number }>((message) => seen.push(message.index));
    const id = await passToCommand(channel);

    for (const step of steps) {
      if (typeof step === 'number') {
        bridge.sendChannelMessage(id, step, { index: step });
      } else {
        bridge.endChannel(id, step.end);
      }
    }

    expect(seen).toEqual(delivered);
    expect(channel.onmessage === null).toBe(dropped);
  });

  it('hands nothing on once the callback was dropped', async () => {
    const seen: number[] = [];
    const channel = new Channel<number>((message) => seen.push(message));
    const id = await passToCommand(channel);
    bridge.sendChannelMessage(id, 0, 0);
    bridge.endChannel(id, 0);

    channel.onmessage = (message) => seen.push(message);
    bridge.sendChannelMessage(id, 1, 1);

    expect(seen).toEqual([0]);
  });
});
