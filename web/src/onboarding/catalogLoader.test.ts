import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { type AdoptionCatalog, builtInCatalog } from './catalog';
import { createCatalogLoader } from './catalogLoader';

const live: AdoptionCatalog = builtInCatalog();

function setUp(outcomes: readonly ('ok' | 'fail')[]) {
  const events: string[] = [];
  let call = 0;
  const load = vi.fn(async () => {
    const outcome = outcomes[call] ?? 'fail';
    call += 1;
    events.push(`load ${call}`);
    if (outcome === 'fail') {
      throw new TypeError('Failed to fetch');
    }
    return live;
  });
  const loader = createCatalogLoader({
    load,
    onCatalog: () => events.push('catalog'),
    onFallback: () => events.push('fallback'),
    onFailure: () => events.push('failure'),
    onRecovered: (failed) => events.push(`recovered ${failed}`),
  });
  return { events, load, loader };
}

describe('catalog loader', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('retries after 2, 5 and 15 seconds, then stops', async () => {
    const { load, loader, events } = setUp([]);
    loader.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(load).toHaveBeenCalledTimes(1);
    expect(events).toEqual(['load 1', 'failure', 'fallback']);

    for (const [delay, calls] of [[2_000, 2], [5_000, 3], [15_000, 4]] as const) {
      await vi.advanceTimersByTimeAsync(delay - 1);
      expect(load).toHaveBeenCalledTimes(calls - 1);
      await vi.advanceTimersByTimeAsync(1);
      expect(load).toHaveBeenCalledTimes(calls);
    }
    await vi.advanceTimersByTimeAsync(120_000);
    expect(load).toHaveBeenCalledTimes(4);
    expect(events.filter((e) => e === 'fallback')).toHaveLength(1);
    expect(events.filter((e) => e === 'failure')).toHaveLength(4);
  });

  it('reports the recovery with the failed attempts and stops retrying', async () => {
    const { load, loader, events } = setUp(['fail', 'fail', 'ok']);
    loader.start();
    await vi.advanceTimersByTimeAsync(2_000 + 5_000);
    expect(events.slice(-2)).toEqual(['catalog', 'recovered 2']);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(load).toHaveBeenCalledTimes(3);
  });

  it('loads at once when the network returns and drops the waiting retry', async () => {
    const { load, loader } = setUp(['fail', 'ok']);
    loader.start();
    await vi.advanceTimersByTimeAsync(500);
    loader.online();
    await vi.advanceTimersByTimeAsync(0);
    expect(load).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(load).toHaveBeenCalledTimes(2);
  });

  it('refreshes in the background once delivered, a failure only logged', async () => {
    const { loader, events } = setUp(['ok', 'fail']);
    loader.start();
    await vi.advanceTimersByTimeAsync(0);
    loader.start();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(events).toEqual(['load 1', 'catalog', 'load 2']);
  });

  it('does nothing more once stopped', async () => {
    const { load, loader, events } = setUp([]);
    loader.start();
    loader.stop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(load).toHaveBeenCalledTimes(1);
    expect(events).toEqual(['load 1']);
  });
});
