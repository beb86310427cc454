import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from './fakeBridge';
import { ListenerScope } from './listenerScope';

describe('ListenerScope', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = createFakeBridge();
  });
  afterEach(() => {
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  it('releases a registration completed after the view ended; no handler runs', async () => {
    const registration = bridge.hold('plugin:event|listen');
    const handler = vi.fn();
    const scope = new ListenerScope('reminders');
    const registered = scope.listen('reminder://sync-requested', handler);
    await bridge.settle();

    scope.end();
    registration.answer();
    bridge.deliver('reminder://sync-requested');

    await expect(registered).resolves.toBe(false);
    await bridge.settle();
    expect(handler).not.toHaveBeenCalled();
    expect(bridge.callsTo('plugin:event|unlisten')).toEqual([
      { event: 'reminder://sync-requested', eventId: 1 },
    ]);
    expect(bridge.listenerCount('reminder://sync-requested')).toBe(0);
  });

  it('releases every registration when the view ends', async () => {
    const handler = vi.fn();
    const scope = new ListenerScope('wellness');
    await Promise.all([
      scope.listen('screensaver://state', handler),
      scope.listen('wellness://system-state-changed', handler),
    ]);
    bridge.deliver('screensaver://state', { mode: 'off' });

    scope.end();
    bridge.deliver('screensaver://state', { mode: 'on' });
    await bridge.settle();

    expect(handler).toHaveBeenCalledOnce();
    expect(bridge.listenerCount('screensaver://state')).toBe(0);
    expect(bridge.listenerCount('wellness://system-state-changed')).toBe(0);
    await expect(scope.listen('screensaver://state', handler)).resolves.toBe(false);
    expect(bridge.callsTo('plugin:event|listen')).toHaveLength(2);
  });

  it('logs a failed registration with the view tag and goes on', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    bridge.fail('plugin:event|listen', 'Command plugin:event|listen not allowed by ACL');
    const scope = new ListenerScope('reminders');

    await expect(
      scope.listen('reminder://sync-requested', vi.fn(), 'failed to listen for sync requests'),
    ).resolves.toBe(false);
    expect(warn).toHaveBeenCalledWith(
      '[reminders] failed to listen for sync requests: ' +
        'Command plugin:event|listen not allowed by ACL',
    );
  });
});
