import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import { HASH_B, resourceConfig } from '../testing/fixtures';
import type { ActiveResourceConfig } from './schema';
import {
  CONFIG_CHANGED_EVENT,
  CONFIG_REQUEST_EVENT,
  followPetWindowConfig,
  PET_REQUEST_LIMIT,
  PET_REQUEST_RETRY_MS,
  serveConfigsToPetWindow,
} from './windowBridge';

function requestsSent(bridge: FakeBridge) {
  return bridge.emitted.filter((sent) => sent.event === CONFIG_REQUEST_EVENT);
}

describe('the pet window asking for its configuration', () => {
  let bridge: FakeBridge;
  let stop: () => void = () => undefined;
  let wake: () => void = () => undefined;
  let received: ActiveResourceConfig[];

  beforeEach(() => {
    vi.useFakeTimers();
    bridge = createFakeBridge({ label: 'pet' });
    received = [];
  });
  afterEach(() => {
    stop();
    bridge.uninstall();
    vi.useRealTimers();
  });

  async function follow(stored: ActiveResourceConfig | null = null) {
    stop = followPetWindowConfig({
      species: 'dog',
      stored,
      onConfig: (config) => received.push(config),
      onWake: (handler) => {
        wake = handler;
        return () => undefined;
      },
    });
    await bridge.settle();
  }

  it('uses the stored configuration at once and asks the main window every 1000 ms, 30 times at most', async () => {
    await follow(resourceConfig('dog'));
    expect(received).toEqual([resourceConfig('dog')]);
    expect(requestsSent(bridge)).toEqual([
      { event: CONFIG_REQUEST_EVENT, payload: { species: 'dog' }, target: 'main' },
    ]);
    await vi.advanceTimersByTimeAsync(PET_REQUEST_RETRY_MS - 1);
    expect(requestsSent(bridge)).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(requestsSent(bridge)).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(PET_REQUEST_RETRY_MS * 100);
    expect(requestsSent(bridge)).toHaveLength(PET_REQUEST_LIMIT);
    wake();
    await bridge.settle();
    expect(requestsSent(bridge)).toHaveLength(PET_REQUEST_LIMIT + 1);
  });

  it('stops asking once a configuration of its species arrives and ignores others', async () => {
    await follow();
    bridge.deliver(CONFIG_CHANGED_EVENT, resourceConfig('cat'));
    bridge.deliver(CONFIG_CHANGED_EVENT, { ...resourceConfig('dog'), extra: true });
    await vi.advanceTimersByTimeAsync(PET_REQUEST_RETRY_MS * 2);
    expect(requestsSent(bridge)).toHaveLength(3);
    expect(received).toEqual([]);
    bridge.deliver(CONFIG_CHANGED_EVENT, resourceConfig('dog'));
    await vi.advanceTimersByTimeAsync(PET_REQUEST_RETRY_MS * 5);
    expect(requestsSent(bridge)).toHaveLength(3);
    expect(received).toEqual([resourceConfig('dog')]);
  });
});

describe('the main window answering the pet window', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = createFakeBridge({ label: 'main' });
  });
  afterEach(() => bridge.uninstall());

  it('sends the current configuration, or what a focus check brings when it has none', async () => {
    const checkFocus = vi.fn(async () => resourceConfig('dog', { configHash: HASH_B }));
    const server = serveConfigsToPetWindow({
      current: (kind) => (kind === 'cat' ? resourceConfig('cat') : null),
      checkFocus,
    });
    await bridge.settle();
    bridge.deliver(CONFIG_REQUEST_EVENT, { species: 'cat' }, 'pet');
    bridge.deliver(CONFIG_REQUEST_EVENT, { species: 'dog' }, 'pet');
    bridge.deliver(CONFIG_REQUEST_EVENT, { species: 'fish' }, 'pet');
    await bridge.settle();
    expect(checkFocus).toHaveBeenCalledTimes(1);
    expect(bridge.emitted.filter((sent) => sent.event === CONFIG_CHANGED_EVENT)).toEqual([
      { event: CONFIG_CHANGED_EVENT, payload: resourceConfig('cat'), target: 'pet' },
      { event: CONFIG_CHANGED_EVENT, payload: resourceConfig('dog', { configHash: HASH_B }), target: 'pet' },
    ]);
    server.stop();
  });
});
