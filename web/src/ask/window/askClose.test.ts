import { afterEach, describe, expect, it, vi } from 'vitest';

import { ASK_CLOSE_POLLS, closeAskWindow } from './askClose';

// A fake Ask side: whether it agrees to close, and how many looks it stays visible for.
function askSide(agrees: unknown, visibleLooks: number) {
  const calls: string[] = [];
  let looks = 0;
  const call = (command: string) => {
    calls.push(command);
    if (command === 'request_ask_close') {
      return Promise.resolve(agrees);
    }
    looks += 1;
    return Promise.resolve(looks <= visibleLooks);
  };
  return { calls, call };
}

describe('closeAskWindow', () => {
  afterEach(() => vi.restoreAllMocks());

  it.each<[string, unknown, number, number]>([
    ['refused close: no looks', false, 5, 0],
    ['a non-boolean answer counts as refused', 'yes', 5, 0],
    ['hidden at the first look', true, 0, 1],
    ['hidden at the fourth look', true, 3, 4],
    ['still visible: gives up after 20 looks', true, 100, ASK_CLOSE_POLLS],
  ])('%s', async (_, agrees, visibleLooks, expectedLooks) => {
    const side = askSide(agrees, visibleLooks);
    const waits: number[] = [];
    await closeAskWindow({
      swallowErrors: true,
      call: side.call,
      wait: (ms) => {
        waits.push(ms);
        return Promise.resolve();
      },
    });
    expect(side.calls.filter((name) => name === 'is_ask_window_visible')).toHaveLength(
      expectedLooks,
    );
    // 100 ms between looks, none after the last.
    expect(waits).toEqual(Array(Math.max(0, expectedLooks - 1)).fill(100));
  });

  it('lets the sign-out go on when the Ask side fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await expect(
      closeAskWindow({ swallowErrors: true, call: () => Promise.reject(new Error('Command request_ask_close not found')) }),
    ).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledWith(
      '[ask] failed to close the Ask window before sign-out',
      expect.any(Error),
    );
  });

  it('lets a relaunch see the failure', async () => {
    await expect(
      closeAskWindow({ swallowErrors: false, call: () => Promise.reject(new Error('Command request_ask_close not found')) }),
    ).rejects.toThrow('request_ask_close');
  });
});
