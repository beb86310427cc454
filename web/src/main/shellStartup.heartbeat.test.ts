// @vitest-environment jsdom
// The main window's heartbeat drain triggers: each one queues an ordinary drain, and a drain
// that fails after the interface went logs nothing.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import type { Cleanup } from './startupTasks';
import { createHeartbeatQueue } from './heartbeatQueue';
import { HEARTBEAT_DRAIN_INTERVAL_MS, HEARTBEAT_SAMPLES_EVENT, shellStartupWork } from './shellStartup';

describe('heartbeat drain triggers', () => {
  let bridge: FakeBridge;
  let drains: boolean[];
  let failing: boolean;
  let stop: Cleanup;

  async function start() {
    const queue = createHeartbeatQueue(async (forced) => {
      drains.push(forced);
      if (failing) {
        throw new Error('Invalid native heartbeat samples');
      }
    });
    const work = shellStartupWork({ queue } as unknown as Parameters<typeof shellStartupWork>[0]);
    stop = work.heartbeatDrainTriggers('main') as Cleanup;
    await vi.advanceTimersByTimeAsync(0);
  }

  beforeEach(() => {
    vi.useFakeTimers();
    bridge = createFakeBridge({ label: 'main' });
    drains = [];
    failing = false;
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    stop?.();
    bridge.uninstall();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('drains once subscribed, then on each trigger; only the first is forced', async () => {
    await start();
    expect(drains).toEqual([true]);
    bridge.deliver(HEARTBEAT_SAMPLES_EVENT, { pendingCount: 1 });
    window.dispatchEvent(new Event('pageshow'));
    window.dispatchEvent(new Event('online'));
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(HEARTBEAT_DRAIN_INTERVAL_MS);
    expect(drains).toEqual([true, false, false, false, false, false]);
  });

  it('logs a failed drain while mounted and nothing after the teardown', async () => {
    failing = true;
    await start();
    expect(console.error).toHaveBeenCalledWith(
      '[analytics] failed to drain native heartbeat',
      new Error('Invalid native heartbeat samples'),
    );
    vi.mocked(console.error).mockClear();
    window.dispatchEvent(new Event('online'));
    stop();
    await vi.advanceTimersByTimeAsync(0);
    expect(drains).toHaveLength(2);
    expect(console.error).not.toHaveBeenCalled();
    window.dispatchEvent(new Event('online'));
    await vi.advanceTimersByTimeAsync(HEARTBEAT_DRAIN_INTERVAL_MS);
    expect(drains).toHaveLength(2);
  });
});
