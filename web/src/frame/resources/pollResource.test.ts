// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { pollBackoffDelay, pollResource } from './pollResource';
import { ResourceHub } from './resourceHub';
import { resourceKey } from './resourceKey';

const KEY = resourceKey('uid-owner', 'skills', 'pet-1');

let hub: ResourceHub;
beforeEach(() => {
  vi.useFakeTimers();
  hub = new ResourceHub();
  hub.setAccount('uid-owner');
});
afterEach(() => {
  vi.useRealTimers();
});

// The task's start times, in fake milliseconds; `outcomes` says how each run ends.
function recordingTask(outcomes: ('ok' | 'fail')[] = []) {
  const starts: number[] = [];
  const task = vi.fn(async (_signal: AbortSignal) => {
    starts.push(Date.now() - origin);
    if (outcomes.shift() === 'fail') {
      throw new Error('HTTP 503');
    }
  });
  const origin = Date.now();
  return { task, starts };
}

describe('pollBackoffDelay', () => {
  it.each([
    [60_000, 1, 0, 60_000],
    [60_000, 2, 0, 120_000],
    [60_000, 3, 0, 240_000],
    [60_000, 4, 0, 480_000],
    [60_000, 5, 0, 600_000],
    [60_000, 9, 0, 600_000],
    [60_000, 3, 0.5, 264_000],
    [60_000, 5, 0.999_999, 719_999.88],
    [null, 1, 0, 60_000],
    [null, 3, 0, 240_000],
    [10_000, 5, 0, 160_000],
    [10_000, 6, 0, 160_000],
    [120_000, 4, 0, 600_000],
    [86_400_000, 1, 0, 600_000],
  ])('interval %s after %i failures with r=%s waits %s ms', (interval, failures, r, delay) => {
    expect(pollBackoffDelay(interval, failures, r)).toBeCloseTo(delay, 6);
  });
});

describe('pollResource', () => {
  it('runs every interval', async () => {
    const { task, starts } = recordingTask();
    pollResource(KEY, task, { intervalMs: 60_000, hub });
    await vi.advanceTimersByTimeAsync(180_000);
    expect(starts).toEqual([60_000, 120_000, 180_000]);
  });

  it('backs off after failures and returns to the interval after a success', async () => {
    const { task, starts } = recordingTask(['fail', 'fail', 'fail', 'ok', 'ok']);
    pollResource(KEY, task, { intervalMs: 60_000, hub, random: () => 0.5 });
    await vi.advanceTimersByTimeAsync(2_000_000);
    // Failures wait 66 000, 132 000 and 264 000 ms (with 10 % jitter); then the interval.
    expect(starts.slice(0, 6)).toEqual([60_000, 126_000, 258_000, 522_000, 582_000, 642_000]);
  });

  it('waits at most 600 s plus jitter however long it fails', async () => {
    const { task, starts } = recordingTask(Array(8).fill('fail'));
    pollResource(KEY, task, { intervalMs: 60_000, hub, random: () => 0.999 });
    await vi.advanceTimersByTimeAsync(6_000_000);
    const gaps = starts.slice(1).map((start, index) => start - starts[index]);
    expect(gaps.slice(4, 7)).toEqual([719_880, 719_880, 719_880]);
  });

  it('runs at once on an invalidation, and goes on from there', async () => {
    const { task, starts } = recordingTask();
    pollResource(KEY, task, { intervalMs: 60_000, hub });
    await vi.advanceTimersByTimeAsync(10_000);
    hub.invalidate(KEY);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(starts).toEqual([10_000, 70_000]);
  });

  it('turns wake-ups during a run into one rerun', async () => {
    let finish!: () => void;
    const task = vi.fn(
      () =>
        new Promise<void>((resolve) => {
          finish = resolve;
        }),
    );
    pollResource(KEY, task, { intervalMs: null, hub, immediate: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(task).toHaveBeenCalledTimes(1);
    hub.invalidate(KEY);
    hub.invalidate(KEY);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(task).toHaveBeenCalledTimes(1);
    finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(task).toHaveBeenCalledTimes(2);
    finish();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(task).toHaveBeenCalledTimes(2);
  });

  it('an invalidation does not cut a back-off short', async () => {
    const { task, starts } = recordingTask(['fail', 'ok']);
    pollResource(KEY, task, { intervalMs: 60_000, hub, random: () => 0 });
    await vi.advanceTimersByTimeAsync(61_000);
    hub.invalidate(KEY);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(starts).toEqual([60_000, 120_000]);
  });

  it('without an interval it runs only when woken', async () => {
    const { task, starts } = recordingTask();
    pollResource(KEY, task, { intervalMs: null, hub });
    await vi.advanceTimersByTimeAsync(86_400_000);
    expect(task).not.toHaveBeenCalled();
    hub.invalidate(KEY);
    await vi.advanceTimersByTimeAsync(86_400_000);
    expect(starts).toEqual([86_400_000]);
  });

  it('immediately, then every interval', async () => {
    const { task, starts } = recordingTask();
    pollResource(KEY, task, { intervalMs: 60_000, hub, immediate: true });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(starts).toEqual([0, 60_000]);
  });

  it('waits while the back end is unavailable', async () => {
    const { task, starts } = recordingTask();
    hub.setAvailable(false);
    pollResource(KEY, task, { intervalMs: 60_000, hub, immediate: true });
    await vi.advanceTimersByTimeAsync(100_000);
    expect(task).not.toHaveBeenCalled();
    hub.setAvailable(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(starts).toEqual([100_000]);
  });

  it('stop aborts the running task and ends the polling', async () => {
    let taskSignal: AbortSignal | undefined;
    const task = vi.fn((signal: AbortSignal) => {
      taskSignal = signal;
      return new Promise<void>(() => {});
    });
    const stop = pollResource(KEY, task, { intervalMs: 60_000, hub, immediate: true });
    await vi.advanceTimersByTimeAsync(0);
    stop();
    expect(taskSignal?.aborted).toBe(true);
    hub.invalidate(KEY);
    await vi.advanceTimersByTimeAsync(600_000);
    expect(task).toHaveBeenCalledTimes(1);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("the caller's signal stops it, and an aborted one never starts it", async () => {
    const { task } = recordingTask();
    const controller = new AbortController();
    pollResource(KEY, task, { intervalMs: 60_000, hub, signal: controller.signal });
    controller.abort();
    const aborted = new AbortController();
    aborted.abort();
    pollResource(KEY, task, { intervalMs: 60_000, hub, immediate: true, signal: aborted.signal });
    hub.invalidate(KEY);
    await vi.advanceTimersByTimeAsync(600_000);
    expect(task).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });
});
