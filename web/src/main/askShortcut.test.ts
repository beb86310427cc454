// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';

import type { AnalyticsSeam } from './analytics';
import { askStartMethod, createAskShortcutRelay } from './askShortcut';

function analyticsSpy() {
  const track = vi.fn();
  const analytics: AnalyticsSeam = { track, flushAnalytics: () => Promise.resolve() };
  return { track, analytics };
}

describe('askStartMethod', () => {
  it.each<[unknown, string]>([
    [undefined, 'double_shift'],
    [null, 'double_shift'],
    [{}, 'double_shift'],
    [{ method: 'new_reply_notification' }, 'new_reply_notification'],
    [{ method: 'Click pet' }, 'click_pet'],
    [{ method: 'click_pet' }, 'double_shift'],
  ])('maps %j to %s', (payload, method) => {
    expect(askStartMethod(payload)).toBe(method);
  });
});

describe('the Ask shortcut relay', () => {
  beforeEach(() => sessionStorage.clear());

  it('records ask_start once per presentation id, also across two relays of one page session', async () => {
    const { track, analytics } = analyticsSpy();
    const ids = [3, 3, 4, 4];
    const options = {
      isAskAvailable: () => true,
      analytics,
      presentAskWindow: () => Promise.resolve(ids.shift()),
    };
    const first = createAskShortcutRelay(options);
    expect(await first(undefined)).toBe(3);
    expect(await first({ method: 'Click pet' })).toBe(3);
    expect(await first({ method: 'Click pet' })).toBe(4);
    // A remounted relay shares the page session's claims, not a set of its own.
    const second = createAskShortcutRelay(options);
    expect(await second({ method: 'new_reply_notification' })).toBe(4);
    expect(track.mock.calls).toEqual([
      ['ask_start', { method: 'double_shift' }],
      ['ask_start', { method: 'click_pet' }],
    ]);
    expect(sessionStorage.length).toBe(2);
  });

  it('does not present Ask while it is unavailable', async () => {
    const present = vi.fn(() => Promise.resolve(1));
    const { track, analytics } = analyticsSpy();
    const relay = createAskShortcutRelay({
      isAskAvailable: () => false,
      analytics,
      presentAskWindow: present,
    });
    expect(await relay({})).toBeNull();
    expect(present).not.toHaveBeenCalled();
    expect(track).not.toHaveBeenCalled();
  });

  it.each<[string, () => Promise<unknown>]>([
    ['an id of 0', () => Promise.resolve(0)],
    ['an answer that is not a number', () => Promise.resolve('5')],
    ['a failure', () => Promise.reject('Ask window is unavailable')],
  ])('records nothing for %s', async (_, presentAskWindow) => {
    const { track, analytics } = analyticsSpy();
    const relay = createAskShortcutRelay({
      isAskAvailable: () => true,
      analytics,
      presentAskWindow,
    });
    expect(await relay({})).toBeNull();
    expect(track).not.toHaveBeenCalled();
  });
});
