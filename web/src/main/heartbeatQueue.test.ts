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
});
