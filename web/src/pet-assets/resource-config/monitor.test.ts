// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { resourceConfig, HASH_B } from '../testing/fixtures';
import type { ResourceConfigFetchResult } from './fetchActiveResourceConfig';
import {
  activeResourceConfigMonitor,
  NOT_MODIFIED_WITHOUT_CACHE,
  PERIODIC_CHECK_MS,
  type ResourceConfigMonitorOptions,
} from './monitor';
import type { Species, StoredResourceConfigs } from './schema';

const START = Date.parse('2026-12-16T09:00:00.000Z');
const MINUTE = 60_000;

function storedCat(checkedAtMs: number): StoredResourceConfigs {
  return {
    cat: { checkedAt: new Date(checkedAtMs).toISOString(), config: resourceConfig('cat'), etag: '"c1"' },
  };
}

describe('activeResourceConfigMonitor', () => {
  let saved: StoredResourceConfigs[];
  let fetch: ReturnType<typeof vi.fn<(species: Species, options?: { etag?: string | null }) => Promise<ResourceConfigFetchResult>>>;
  let onConfig: ReturnType<typeof vi.fn<ResourceConfigMonitorOptions['onConfig']>>;
  let onError: ReturnType<typeof vi.fn<ResourceConfigMonitorOptions['onError']>>;

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(START);
    saved = [];
    fetch = vi.fn();
    onConfig = vi.fn<ResourceConfigMonitorOptions['onConfig']>();
    onError = vi.fn<ResourceConfigMonitorOptions['onError']>();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  function monitor(stored: StoredResourceConfigs = {}, extra: Partial<ResourceConfigMonitorOptions> = {}) {
    return activeResourceConfigMonitor({
      onConfig,
      onError,
      fetch,
      load: () => stored,
      save: (value) => saved.push(value),
      ...extra,
    });
  }

  it('hands the stored configurations over at creation with the reason "startup"', () => {
    monitor(storedCat(START));
    expect(onConfig).toHaveBeenCalledWith(resourceConfig('cat'), 'startup');
  });

  it.each([
    [10, 0],
    [16, 1],
  ])('a focus %i minutes after the last check sends %i requests', async (minutes, requests) => {
    fetch.mockResolvedValue({ kind: 'not-modified' });
    const checks = monitor(storedCat(START - minutes * MINUTE));
    await expect(checks.check('cat', 'focus')).resolves.toEqual(resourceConfig('cat'));
    expect(fetch).toHaveBeenCalledTimes(requests);
    if (requests > 0) {
      expect(fetch).toHaveBeenCalledWith('cat', { etag: '"c1"' });
    }
  });

  it('a generation check asks even right after a check', async () => {
    fetch.mockResolvedValue({ kind: 'not-modified' });
    await monitor(storedCat(START)).check('cat', 'generation');
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it('304 renews the check time only and does not call onConfig again', async () => {
    fetch.mockResolvedValue({ kind: 'not-modified' });
    const checks = monitor(storedCat(START - 20 * MINUTE));
    onConfig.mockClear();
    await checks.check('cat', 'focus');
    expect(onConfig).not.toHaveBeenCalled();
    expect(saved.at(-1)?.cat?.checkedAt).toBe(new Date(START).toISOString());
    expect(saved.at(-1)?.cat?.config).toEqual(resourceConfig('cat'));
  });

  it('304 without a stored configuration is an error, not an empty configuration', async () => {
    fetch.mockResolvedValue({ kind: 'not-modified' });
    await expect(monitor().check('dog', 'startup')).resolves.toBeNull();
    expect(onError).toHaveBeenCalledWith(new Error(NOT_MODIFIED_WITHOUT_CACHE), 'dog');
    expect(saved).toEqual([]);
  });

  it('200 stores the new configuration and calls onConfig even when it is identical', async () => {
    fetch.mockResolvedValue({ kind: 'updated', config: resourceConfig('cat'), etag: '"c2"' });
    const checks = monitor(storedCat(START - 20 * MINUTE));
    onConfig.mockClear();
    await checks.check('cat', 'network_recovery');
    expect(onConfig).toHaveBeenCalledWith(resourceConfig('cat'), 'network_recovery');
    expect(saved.at(-1)?.cat?.etag).toBe('"c2"');
  });

  it('a failure keeps the stored configuration in use and reports it', async () => {
    fetch.mockRejectedValue(new Error('Fetch active resource config (cat) species mismatch'));
    const checks = monitor(storedCat(START - 20 * MINUTE));
    await expect(checks.check('cat', 'periodic')).resolves.toEqual(resourceConfig('cat'));
    expect(onError).toHaveBeenCalledWith(
      new Error('Fetch active resource config (cat) species mismatch'),
      'cat',
    );
    expect(saved).toEqual([]);
  });

  it('shares one request between concurrent checks of a species', async () => {
    let finish: (result: ResourceConfigFetchResult) => void = () => undefined;
    fetch.mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    const checks = monitor();
    const first = checks.check('dog', 'startup');
    const second = checks.check('dog', 'generation');
    finish({ kind: 'updated', config: resourceConfig('dog'), etag: '"d1"' });
    await expect(first).resolves.toEqual(resourceConfig('dog'));
    await expect(second).resolves.toEqual(resourceConfig('dog'));
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it('checks again 6 hours plus the random share of 15 minutes after every species settled', async () => {
    fetch.mockImplementation(async (species) => ({
      kind: 'updated',
      config: resourceConfig(species, { configHash: HASH_B }),
      etag: `"${species}"`,
    }));
    const checks = monitor({}, { random: () => 0.5 });
    checks.start(['cat', 'dog']);
    await vi.advanceTimersByTimeAsync(0);
    expect(fetch).toHaveBeenCalledTimes(2);
    const jitter = Math.floor(0.5 * (15 * MINUTE + 1));
    await vi.advanceTimersByTimeAsync(PERIODIC_CHECK_MS + jitter - 1);
    expect(fetch).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(fetch).toHaveBeenCalledTimes(4);
    expect(onConfig).toHaveBeenLastCalledWith(resourceConfig('dog', { configHash: HASH_B }), 'periodic');
    await vi.advanceTimersByTimeAsync(PERIODIC_CHECK_MS + jitter);
    expect(fetch).toHaveBeenCalledTimes(6);
    checks.stop();
    await vi.advanceTimersByTimeAsync(PERIODIC_CHECK_MS * 2);
    expect(fetch).toHaveBeenCalledTimes(6);
  });

  it('after stop answers the stored configuration without asking', async () => {
    const checks = monitor(storedCat(START - 20 * MINUTE));
    checks.stop();
    await expect(checks.check('cat', 'generation')).resolves.toEqual(resourceConfig('cat'));
    expect(fetch).not.toHaveBeenCalled();
  });
});
