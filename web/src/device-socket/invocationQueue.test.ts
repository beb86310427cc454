import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { InvocationResult } from './frames';
import { busy, InvocationQueue, timedOut } from './invocationQueue';

// An invocation the test finishes by hand, recording the budget it was started with.
function held() {
  const started: number[] = [];
  const finishers: ((result: InvocationResult) => void)[] = [];
  const start = (budgetMs: number) => {
    started.push(budgetMs);
    return new Promise<InvocationResult>((resolve) => finishers.push(resolve));
  };
  return { start, started, finish: (at: number) => finishers[at]?.({ success: true, data: at }) };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-01T10:00:00.000Z'));
});
afterEach(() => {
  vi.useRealTimers();
});

describe('InvocationQueue', () => {
  it('runs a few at once; the next starts when one ends, with what is left of its limit', async () => {
    const queue = new InvocationQueue(() => Date.now(), 2, 8);
    const slow = held();
    const answers: InvocationResult[] = [];
    for (let i = 0; i < 3; i += 1) {
      void queue.submit(10_000, slow.start).then((result) => answers.push(result));
    }
    expect(slow.started).toEqual([10_000, 10_000]);
    expect(queue.waitingCount()).toBe(1);

    await vi.advanceTimersByTimeAsync(3_000);
    slow.finish(0);
    await vi.advanceTimersByTimeAsync(0);
    expect(answers).toEqual([{ success: true, data: 0 }]);
    expect(slow.started).toEqual([10_000, 10_000, 7_000]);
    expect(queue.runningCount()).toBe(2);
  });

  it('never starts an invocation whose limit passed while it waited', async () => {
    const queue = new InvocationQueue(() => Date.now(), 1, 8);
    const slow = held();
    const answers: InvocationResult[] = [];
    void queue.submit(60_000, slow.start).then((result) => answers.push(result));
    void queue.submit(2_000, slow.start).then((result) => answers.push(result));

    await vi.advanceTimersByTimeAsync(2_000);
    expect(answers).toEqual([timedOut(2_000)]);
    expect(queue.waitingCount()).toBe(0);
    slow.finish(0);
    await vi.advanceTimersByTimeAsync(0);
    expect(slow.started).toEqual([60_000]);
    expect(queue.runningCount()).toBe(0);
  });

  it('answers a running invocation at its limit but keeps its slot until it has ended', async () => {
    const queue = new InvocationQueue(() => Date.now(), 1, 8);
    const slow = held();
    const answers: InvocationResult[] = [];
    void queue.submit(1_000, slow.start).then((result) => answers.push(result));
    void queue.submit(30_000, slow.start).then((result) => answers.push(result));

    await vi.advanceTimersByTimeAsync(1_000);
    expect(answers).toEqual([timedOut(1_000)]);
    expect(slow.started).toHaveLength(1);
    // The native side stops the late one at its budget; only then the next starts.
    slow.finish(0);
    await vi.advanceTimersByTimeAsync(0);
    expect(answers).toEqual([timedOut(1_000)]);
    expect(slow.started).toEqual([1_000, 29_000]);
  });

  it('refuses at once what finds no room, and turns a throw into an internal failure', async () => {
    const queue = new InvocationQueue(() => Date.now(), 1, 1);
    const slow = held();
    void queue.submit(10_000, slow.start);
    void queue.submit(10_000, slow.start);
    await expect(queue.submit(10_000, slow.start)).resolves.toEqual(busy());

    const free = new InvocationQueue(() => Date.now(), 1, 1);
    await expect(
      free.submit(10_000, () => {
        throw new Error('bridge gone');
      }),
    ).resolves.toEqual({ success: false, error: { code: 'internal', message: 'bridge gone' } });
    expect(free.runningCount()).toBe(0);
  });
});
