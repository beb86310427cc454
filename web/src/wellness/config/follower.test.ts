// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { startWellnessConfigFollower, wellnessConfigState } from './follower';
import { REFRESH_INTERVAL_MS } from './refresher';
import { DEFAULT_WELLNESS_CONFIG } from './schema';

const T0 = 1_800_000_000_000;
let fetchMock: ReturnType<typeof vi.fn>;

beforeEach(() => {
  vi.useFakeTimers({ now: T0 });
  window.localStorage.clear();
  fetchMock = vi.fn(() =>
    Promise.resolve(
      new Response(JSON.stringify({ version: 2, config: DEFAULT_WELLNESS_CONFIG }), {
        status: 200,
        headers: { ETag: '"v2"' },
      }),
    ),
  );
  vi.stubGlobal('fetch', fetchMock);
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('the page wellness configuration follower', () => {
  it('publishes the fetched configuration and checks again on focus once an hour has passed', async () => {
    const stop = startWellnessConfigFollower();
    await vi.advanceTimersByTimeAsync(0);
    expect(wellnessConfigState()).toMatchObject({ source: 'fetched', version: 2 });
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    vi.setSystemTime(T0 + REFRESH_INTERVAL_MS);
    window.dispatchEvent(new Event('online'));
    await vi.advanceTimersByTimeAsync(0);
    expect(fetchMock).toHaveBeenCalledTimes(2);
    stop();
    vi.setSystemTime(T0 + 3 * REFRESH_INTERVAL_MS);
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });
});
