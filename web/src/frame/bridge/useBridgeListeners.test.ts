// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from './fakeBridge';
import { useBridgeListeners } from './useBridgeListeners';

describe('useBridgeListeners', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = createFakeBridge();
  });
  afterEach(() => bridge.uninstall());

  function mountView(handler: () => void) {
    return renderHook(() =>
      useBridgeListeners('ask', (scope) => void scope.listen('ask://presented', handler), []),
    );
  }

  it('listens while the view is mounted and releases on unmount', async () => {
    const handler = vi.fn();
    const view = mountView(handler);
    await act(() => bridge.settle());
    bridge.deliver('ask://presented', { presentationId: 1, version: 1 });

    view.unmount();
    bridge.deliver('ask://presented', { presentationId: 2, version: 1 });
    await bridge.settle();

    expect(handler).toHaveBeenCalledOnce();
    expect(bridge.listenerCount('ask://presented')).toBe(0);
  });

  it('releases a registration still pending when the view unmounts', async () => {
    const registration = bridge.hold('plugin:event|listen');
    const handler = vi.fn();
    const view = mountView(handler);
    await act(() => bridge.settle());

    view.unmount();
    registration.answer();
    await bridge.settle();
    bridge.deliver('ask://presented', { presentationId: 1, version: 1 });

    expect(handler).not.toHaveBeenCalled();
    expect(bridge.listenerCount('ask://presented')).toBe(0);
  });
});
