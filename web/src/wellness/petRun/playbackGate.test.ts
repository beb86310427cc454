import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import { petPlaybackGate, PLAYBACK_POWER_EVENT, whenPlayable } from './playbackGate';

let bridge: FakeBridge;
let hidden = false;
const visibility = new EventTarget() as EventTarget & { hidden: boolean };
Object.defineProperty(visibility, 'hidden', { get: () => hidden });

function setHidden(next: boolean) {
  hidden = next;
  visibility.dispatchEvent(new Event('visibilitychange'));
}

beforeEach(() => {
  bridge = createFakeBridge({ label: 'pet' });
  hidden = false;
});

afterEach(() => {
  bridge.uninstall();
});

describe('the pet playback gate', () => {
  it('closes while the displays sleep, the pet is hidden or the page is, and tells each change once', async () => {
    const gate = petPlaybackGate(visibility as unknown as Document);
    await bridge.settle();
    const seen: boolean[] = [];
    gate.onChange(() => seen.push(gate.playable()));

    bridge.deliver(PLAYBACK_POWER_EVENT, { displayActive: false, signal: 'sleep' });
    setHidden(true);
    // Awake again, but still hidden.
    bridge.deliver(PLAYBACK_POWER_EVENT, { displayActive: true, signal: 'wake' });
    expect(gate.playable()).toBe(false);
    // A payload without the field changes nothing.
    bridge.deliver(PLAYBACK_POWER_EVENT, { signal: 'sleep' });
    const resumed = whenPlayable(gate);
    setHidden(false);
    await expect(resumed).resolves.toBeUndefined();
    expect(seen).toEqual([false, true]);

    // The user hides the pet from the desktop while the page stays "visible".
    gate.setPetShown(false);
    expect(gate.playable()).toBe(false);
    gate.setPetShown(true);
    expect(seen).toEqual([false, true, false, true]);

    gate.dispose();
    await bridge.settle();
    expect(bridge.listenerCount(PLAYBACK_POWER_EVENT)).toBe(0);
  });
});
