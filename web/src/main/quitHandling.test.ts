import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import type { AnalyticsSeam } from './analytics';
import { createHeartbeatQueue } from './heartbeatQueue';
import { handleQuitRequest, listenForQuit, QUIT_REQUESTED_EVENT } from './quitHandling';

// A step that takes `ms` of (fake) time and notes when it starts and ends.
function timedStep(log: string[], name: string, ms: number, fails = false) {
  return () =>
    new Promise<void>((resolve, reject) => {
      log.push(`${name}:start`);
      setTimeout(() => {
        log.push(`${name}:end`);
        if (fails) {
          reject(new Error(`${name} failed`));
        } else {
          resolve();
        }
      }, ms);
    });
}

function recordingAnalytics(log: string[]): AnalyticsSeam {
  return {
    track: (name) => log.push(`track:${name}`),
    flushAnalytics: timedStep(log, 'flush', 100),
  };
}

describe('heartbeatQueue', () => {
  it('starts each task only after the previous one settled, failed or not', async () => {
    const log: string[] = [];
    const queue = createHeartbeatQueue();
    const first = queue.run(async () => {
      log.push('first');
      throw new Error('boom');
    });
    const second = queue.run(() => {
      log.push('second');
      return 2;
    });
    await expect(first).rejects.toThrow('boom');
    await expect(second).resolves.toBe(2);
    expect(log).toEqual(['first', 'second']);
  });

  it('forces the first drain of the page and later only when asked', async () => {
    const drain = vi.fn(() => Promise.resolve());
    const queue = createHeartbeatQueue(drain);
    await queue.drain();
    await queue.drain();
    await queue.drain({ force: true });
    expect(drain.mock.calls).toEqual([[true], [false], [true]]);
  });
});

describe('quit handling', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it.each<[string, boolean]>([
    ['a drain that works', false],
    ['a drain that fails', true],
  ])('after a running drain: forced drain, app_quit, flush within 2 s (%s)', async (_, fails) => {
    const log: string[] = [];
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    let drains = 0;
    const queue = createHeartbeatQueue((forced) => {
      drains += 1;
      const name = `drain${drains}:${forced ? 'forced' : 'plain'}`;
      return timedStep(log, name, 600, fails && drains === 2)();
    });
    void queue.drain({ force: false }).catch(() => undefined);
    await vi.advanceTimersByTimeAsync(100);

    let done = false;
    void handleQuitRequest(queue, recordingAnalytics(log)).then(() => {
      done = true;
    });
    await vi.advanceTimersByTimeAsync(1900);

    expect(done).toBe(true);
    expect(log).toEqual([
      // The page's first drain is forced whatever it asked.
      'drain1:forced:start',
      'drain1:forced:end',
      'drain2:forced:start',
      'drain2:forced:end',
      'track:app_quit',
      'flush:start',
      'flush:end',
    ]);
    expect(error.mock.calls.map(([text]) => text)).toEqual(
      fails ? ['[analytics] failed to drain heartbeat on quit'] : [],
    );
  });
});

describe('listenForQuit', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = createFakeBridge({ label: 'main' });
  });
  afterEach(() => {
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  it('answers the quit event through the queue', async () => {
    const log: string[] = [];
    const queue = createHeartbeatQueue(() => {
      log.push('drain');
      return Promise.resolve();
    });
    const analytics: AnalyticsSeam = {
      track: (name) => log.push(name),
      flushAnalytics: async () => {
        log.push('flush');
      },
    };
    expect(await listenForQuit(queue, analytics)).not.toBeNull();
    bridge.deliver(QUIT_REQUESTED_EVENT);
    await bridge.settle();
    await vi.waitFor(() => expect(log).toEqual(['drain', 'app_quit', 'flush']));
  });

  it('logs a refused registration and goes on', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    bridge.fail('plugin:event|listen', 'refused');
    expect(await listenForQuit(createHeartbeatQueue())).toBeNull();
    expect(error).toHaveBeenCalledWith('[analytics] failed to subscribe for quit', 'refused');
  });
});
