import { afterEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge } from '../bridge';
import * as analytics from './pageAnalytics';
import { installSuperpowerAnalyticsBridge, SUPERPOWER_ANALYTICS_EVENT } from './superpower';

afterEach(() => {
  vi.restoreAllMocks();
});

describe('the main window records superpower events only from those who may send them', () => {
  it.each([
    ['native', 1],
    ['assistant-tutorial', 1],
    ['ask', 1],
    ['pet', 1],
    ['reminder', 1],
    ['screensaver', 1],
    ['main', 0],
    ['report', 0],
    ['some-other-window', 0],
  ])('from %s: recorded %i time(s)', async (source, count) => {
    const bridge = createFakeBridge({ label: 'main' });
    const track = vi.spyOn(analytics, 'track').mockImplementation(() => {});
    await installSuperpowerAnalyticsBridge();
    bridge.deliver(
      SUPERPOWER_ANALYTICS_EVENT,
      { event: 'superpower_tutorial_skip', properties: { entry: 'intro' } },
      source,
    );
    await bridge.settle();
    expect(track.mock.calls.filter(([name]) => name === 'superpower_tutorial_skip')).toHaveLength(
      count,
    );
    bridge.uninstall();
  });
});
