// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import { DESKTOP_NETWORK_CHANGED, onNetworkReturn } from './networkChanges';

describe('onNetworkReturn', () => {
  let bridge: FakeBridge;

  beforeEach(() => {
    vi.useFakeTimers();
    bridge = createFakeBridge({ label: 'main' });
  });
  afterEach(() => {
    bridge.uninstall();
    vi.useRealTimers();
  });

  it('re-checks 300 ms after a null network notice from the desktop, once per burst', async () => {
    const check = vi.fn();
    const stop = onNetworkReturn(check);
    await bridge.settle();
    expect(bridge.listenerCount(DESKTOP_NETWORK_CHANGED)).toBe(1);

    bridge.deliver(DESKTOP_NETWORK_CHANGED, null, 'native');
    vi.advanceTimersByTime(200);
    bridge.deliver(DESKTOP_NETWORK_CHANGED, null, 'native');
    vi.advanceTimersByTime(299);
    expect(check).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(check).toHaveBeenCalledTimes(1);

    // The browser's own "online" event does the same.
    window.dispatchEvent(new Event('online'));
    vi.advanceTimersByTime(300);
    expect(check).toHaveBeenCalledTimes(2);

    stop();
    await bridge.settle();
    expect(bridge.listenerCount(DESKTOP_NETWORK_CHANGED)).toBe(0);
    window.dispatchEvent(new Event('online'));
    vi.advanceTimersByTime(1000);
    expect(check).toHaveBeenCalledTimes(2);
  });

  it('ignores a notice with a payload, and a DOM event of that name', async () => {
    const check = vi.fn();
    const stop = onNetworkReturn(check);
    await bridge.settle();
    bridge.deliver(DESKTOP_NETWORK_CHANGED, { ssid: 'x' }, 'native');
    bridge.deliver(DESKTOP_NETWORK_CHANGED, 'changed', 'main');
    window.dispatchEvent(new Event(DESKTOP_NETWORK_CHANGED));
    vi.advanceTimersByTime(1000);
    expect(check).not.toHaveBeenCalled();
    stop();
  });
});
