import { describe, expect, it } from 'vitest';

import { createHeartbeatQueue } from './heartbeatQueue';

describe('heartbeat queue', () => {
  it('forces drains until one succeeded, then only the quit drain', async () => {
    const flags: boolean[] = [];
    let fail = true;
    const queue = createHeartbeatQueue(async (forced) => {
      flags.push(forced);
      if (fail) {
        throw new Error('Invalid native heartbeat samples');
      }
    });
    await expect(queue.drain()).rejects.toThrow('Invalid native heartbeat samples');
    fail = false;
    await queue.drain();
    await queue.drain();
    await queue.run(() => queue.drainWithinTask({ force: true }));
    await queue.drain();
    expect(flags).toEqual([true, true, false, true, false]);
  });

  it('runs one task at a time, whatever the one before did', async () => {
    const order: string[] = [];
    let release: () => void = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const queue = createHeartbeatQueue();
    const first = queue.run(() => held.then(() => void order.push('first')));
    const failing = queue.run(() => {
      order.push('second');
      throw new Error('no');
    });
    const third = queue.run(() => void order.push('third'));
    expect(order).toEqual([]);
    release();
    await first;
    await expect(failing).rejects.toThrow('no');
    await third;
    expect(order).toEqual(['first', 'second', 'third']);
  });
});
