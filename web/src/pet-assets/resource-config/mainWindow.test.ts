// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import { HASH_B, resourceConfig } from '../testing/fixtures';
import type { ResourceConfigFetchResult } from './fetchActiveResourceConfig';
import { resourceConfigIdentity } from './identity';
import { type MainResourceConfig, startMainResourceConfig } from './mainWindow';
import type { Species } from './schema';
import { CONFIG_CHANGED_EVENT } from './windowBridge';

describe('the main window resource configurations', () => {
  let bridge: FakeBridge;
  let main: MainResourceConfig | null = null;
  let answers: Record<Species, ResourceConfigFetchResult>;
  const fetch = vi.fn(async (species: Species) => answers[species]);

  beforeEach(() => {
    vi.useFakeTimers();
    bridge = createFakeBridge({ label: 'main' });
    fetch.mockClear();
    answers = {
      cat: { kind: 'updated', config: resourceConfig('cat'), etag: '"c1"' },
      dog: { kind: 'updated', config: resourceConfig('dog'), etag: '"d1"' },
    };
  });
  afterEach(() => {
    main?.stop();
    bridge.uninstall();
    vi.useRealTimers();
  });

  it('changes its state and tells the pet window only when the identity changed', async () => {
    const changes: unknown[] = [];
    main = startMainResourceConfig({
      fetch,
      load: () => ({}),
      save: () => undefined,
      onConfigsChanged: (configs) => changes.push(configs),
    });
    await vi.advanceTimersByTimeAsync(0);
    await bridge.settle();
    expect(main.configs()).toEqual({ cat: resourceConfig('cat'), dog: resourceConfig('dog') });
    expect(changes).toHaveLength(2);

    await main.check('cat', 'generation');
    expect(fetch).toHaveBeenCalledTimes(3);
    expect(changes).toHaveLength(2);

    answers.cat = { kind: 'updated', config: resourceConfig('cat', { configHash: HASH_B }), etag: '"c2"' };
    await main.check('cat', 'generation');
    await bridge.settle();
    expect(changes).toHaveLength(3);
    const sent = bridge.emitted.filter((entry) => entry.event === CONFIG_CHANGED_EVENT);
    expect(sent.map((entry) => [entry.target, (entry.payload as { configHash: string }).configHash])).toEqual([
      ['pet', resourceConfig('cat').configHash],
      ['pet', resourceConfig('dog').configHash],
      ['pet', HASH_B],
    ]);
  });

  it('checks both species with "network_recovery" when the network comes back', async () => {
    main = startMainResourceConfig({ fetch, load: () => ({}), save: () => undefined });
    await vi.advanceTimersByTimeAsync(0);
    fetch.mockClear();
    window.dispatchEvent(new Event('online'));
    expect(fetch.mock.calls.map(([species]) => species)).toEqual(['cat', 'dog']);
  });
});

describe('resourceConfigIdentity', () => {
  it('tells never known, missing and the playback sections apart', () => {
    const config = resourceConfig('cat');
    expect(resourceConfigIdentity(null)).toBe('legacy');
    expect(resourceConfigIdentity(undefined)).toBe('unresolved');
    const changedPlayback = resourceConfig('cat');
    changedPlayback.resources.wellness.playback.activities[0].steps[0].repeat = 3;
    expect(resourceConfigIdentity(changedPlayback)).not.toBe(resourceConfigIdentity(config));
    const changedPublication = { ...resourceConfig('cat'), publishedAt: '2026-12-02T08:00:00.000Z' };
    expect(resourceConfigIdentity(changedPublication)).toBe(resourceConfigIdentity(config));
  });
});
