// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { FetchOrchestration, OrchestrationFetchResult } from './fetchOrchestration';
import { orchestrationRefresher, type OrchestrationRefresherOptions } from './refresher';
import { release } from './testing';

const START = 90_000_000;
const SECOND = 1_000;
const MINUTE = 60 * SECOND;
const NOT_MODIFIED: OrchestrationFetchResult = { event: 'v2-not-modified', etag: '"r1"' };

describe('orchestrationRefresher', () => {
  let fetch: ReturnType<typeof vi.fn<FetchOrchestration>>;
  let onResult: ReturnType<typeof vi.fn<(result: OrchestrationFetchResult) => boolean>>;
  let stopAll: (() => void)[];
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(START);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    fetch = vi.fn<FetchOrchestration>().mockResolvedValue(NOT_MODIFIED);
    onResult = vi.fn(() => true);
    stopAll = [];
  });
  afterEach(() => {
    stopAll.forEach((stop) => stop());
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  async function started(options: Partial<OrchestrationRefresherOptions> = {}) {
    const refresher = orchestrationRefresher({
      species: 'cat',
      etags: { v2: { etag: '"r1"', source: 'lkg' }, v1: '"o1"' },
      lastCheckedAtMs: null,
      onResult,
      fetch,
      ...options,
    });
    stopAll.push(() => refresher.stop());
    refresher.start();
    await vi.advanceTimersByTimeAsync(0);
    return refresher;
  }

  // Advances to each moment and answers at which the fetch count rose.
  async function fetchTimes(until: number) {
    const times: number[] = [];
    let seen = fetch.mock.calls.length;
    for (let elapsed = 0; elapsed < until; elapsed += SECOND) {
      await vi.advanceTimersByTimeAsync(SECOND);
      if (fetch.mock.calls.length > seen) {
        seen = fetch.mock.calls.length;
        times.push(elapsed + SECOND);
      }
    }
    return times;
  }

  it('fetches at start and then every 5 minutes after a taken result', async () => {
    await started();
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(await fetchTimes(16 * MINUTE)).toEqual([5 * MINUTE, 10 * MINUTE, 15 * MINUTE]);
  });

  it('retries after 30 s, 2 min, then every 5 min, and goes back to 5 min after a success', async () => {
    fetch.mockRejectedValue(new Error('Orchestration request timed out.'));
    await started();
    const failing = await fetchTimes(30 * SECOND + 2 * MINUTE + 10 * MINUTE);
    expect(failing).toEqual([30 * SECOND, 150 * SECOND, 450 * SECOND, 750 * SECOND]);
    expect(console.warn).toHaveBeenCalledWith(
      '[pet:orchestration] refresh failed for cat; retrying in 30000ms:',
      expect.any(Error),
    );
    // The next retry succeeds; the fetch after it fails and is retried from 30 s again.
    fetch.mockResolvedValue(NOT_MODIFIED).mockResolvedValueOnce(NOT_MODIFIED).mockRejectedValueOnce(new Error('down'));
    expect(await fetchTimes(10 * MINUTE + 30 * SECOND)).toEqual([5 * MINUTE, 10 * MINUTE, 10 * MINUTE + 30 * SECOND]);
  });

  it('retries a refused result after 30 s', async () => {
    onResult.mockReturnValueOnce(false);
    await started();
    expect(await fetchTimes(30 * SECOND)).toEqual([30 * SECOND]);
  });

  it.each([
    ['4 minutes', 4 * MINUTE, 0],
    ['5 minutes', 5 * MINUTE, 1],
  ])('a trigger %s after the last taken result', async (_, after, fetches) => {
    const refresher = await started();
    fetch.mockClear();
    vi.setSystemTime(START + after);
    refresher.triggerIfDue();
    expect(fetch).toHaveBeenCalledTimes(fetches);
  });

  it('counts the check time handed in until its own first success', async () => {
    fetch.mockRejectedValue(new Error('down'));
    const refresher = await started({ lastCheckedAtMs: START - 4 * MINUTE });
    fetch.mockClear();
    refresher.triggerIfDue();
    expect(fetch).not.toHaveBeenCalled();
    vi.setSystemTime(START + MINUTE);
    refresher.triggerIfDue();
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it('does not trigger while a fetch is in flight, before start or after stop', async () => {
    let settle: (result: OrchestrationFetchResult) => void = () => undefined;
    fetch.mockImplementation(() => new Promise((resolve) => (settle = resolve)));
    const idle = orchestrationRefresher({ species: 'cat', etags: { v2: null, v1: null }, lastCheckedAtMs: null, onResult, fetch });
    idle.triggerIfDue();
    expect(fetch).not.toHaveBeenCalled();
    const refresher = await started();
    expect(refresher.isInFlight()).toBe(true);
    refresher.triggerIfDue();
    expect(fetch).toHaveBeenCalledTimes(1);
    settle(NOT_MODIFIED);
    await vi.advanceTimersByTimeAsync(0);
    expect(refresher.isInFlight()).toBe(false);
  });

  it('stop aborts the fetch in flight, takes no result and never fetches again', async () => {
    let signal: AbortSignal | undefined;
    fetch.mockImplementation((_, options) => {
      signal = options.signal;
      return new Promise((_, reject) => signal?.addEventListener('abort', () => reject(new Error('Orchestration request cancelled.'))));
    });
    const refresher = await started();
    refresher.stop();
    expect(signal?.aborted).toBe(true);
    await vi.advanceTimersByTimeAsync(30 * MINUTE);
    refresher.start();
    refresher.triggerIfDue();
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(onResult).not.toHaveBeenCalled();
    expect(console.warn).not.toHaveBeenCalled();
  });

  it('sends the ETags that taken results leave behind', async () => {
    const etagsSent = () => {
      const options = fetch.mock.calls.at(-1)?.[1];
      return [options?.v2Etag, options?.v2EtagSource, options?.v1Etag];
    };
    const answers: OrchestrationFetchResult[] = [
      { event: 'v2-updated', response: release(), etag: '"r2"' },
      { event: 'v1-updated', orchestration: release().orchestration, etag: '"o2"', fallback: { kind: 'rejected', etag: '"bad"', reason: 'wire-invalid', releaseId: null, contentHash: null } },
      { event: 'v1-not-modified', etag: '"o2"', fallback: { kind: 'not-modified' } },
    ];
    answers.forEach((answer) => fetch.mockResolvedValueOnce(answer));
    await started();
    expect(etagsSent()).toEqual(['"r1"', 'lkg', '"o1"']);
    await vi.advanceTimersByTimeAsync(5 * MINUTE);
    expect(etagsSent()).toEqual(['"r2"', 'candidate', '"o1"']);
    await vi.advanceTimersByTimeAsync(5 * MINUTE);
    expect(etagsSent()).toEqual(['"bad"', 'rejected', '"o2"']);
    await vi.advanceTimersByTimeAsync(5 * MINUTE);
    expect(etagsSent()).toEqual(['"bad"', 'rejected', '"o2"']);
  });

  it('keeps the ETags of a refused result', async () => {
    onResult.mockReturnValueOnce(false);
    fetch.mockResolvedValueOnce({ event: 'v2-updated', response: release(), etag: '"r2"' });
    await started();
    await vi.advanceTimersByTimeAsync(30 * SECOND);
    expect(fetch.mock.calls[1][1]).toMatchObject({ v2Etag: '"r1"', v2EtagSource: 'lkg' });
  });
});
