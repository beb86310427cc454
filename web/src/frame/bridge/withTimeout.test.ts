import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { deferred } from '../testing/deferred';
import { TimeoutError, withTimeout } from './withTimeout';

describe('withTimeout', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('gives the answer that comes in time and stops its timer', async () => {
    const work = deferred<string>();
    const raced = withTimeout(work.promise, 1000);
    work.resolve('linux');
    await expect(raced).resolves.toBe('linux');
    expect(vi.getTimerCount()).toBe(0);
  });

  it('passes a failure that comes in time through', async () => {
    const work = deferred<string>();
    const raced = withTimeout(work.promise, 1000);
    work.reject('Command get_desktop_runtime_environment not found');
    await expect(raced).rejects.toBe('Command get_desktop_runtime_environment not found');
  });

  it('fails with a TimeoutError when the timer wins and ignores the late answer', async () => {
    const work = deferred<string>();
    const raced = withTimeout(work.promise, 1000);
    const outcome = raced.catch((error: unknown) => error);

    await vi.advanceTimersByTimeAsync(999);
    await vi.advanceTimersByTimeAsync(1);
    work.reject('late failure');

    const error = await outcome;
    expect(error).toBeInstanceOf(TimeoutError);
    expect((error as TimeoutError).ms).toBe(1000);
  });
});
