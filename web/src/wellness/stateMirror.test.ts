import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import { followSettings } from '../main/followSettings';
import { ScreensaverStateMirror } from './stateMirror';
import { overlayState, wellnessBreak } from './testing/overlayState';

describe('the overlay state mirror as the settings follower tracks it', () => {
  let bridge: FakeBridge;
  let mirror: ScreensaverStateMirror;

  beforeEach(() => {
    bridge = createFakeBridge({ label: 'main' });
    bridge.handle('get_settings', () => ({ pets: [], activePetId: null }));
    mirror = new ScreensaverStateMirror();
  });
  afterEach(() => bridge.uninstall());

  function follow() {
    return followSettings({
      currentUid: () => null,
      applyChange: () => undefined,
      applyRead: () => undefined,
      markLoaded: () => undefined,
      screensaver: mirror,
    });
  }

  it.each([
    ['keeps the snapshot when no event arrived during the read', null, 3],
    ['keeps the newer event when one arrived during the read', wellnessBreak(4), 4],
  ])('%s', async (_, during, generation) => {
    const read = bridge.hold('get_screensaver_state');
    const follower = follow();
    await vi.waitFor(() => expect(read.waiting).toBe(1));
    if (during !== null) {
      bridge.deliver('screensaver://state', during);
    }
    read.answer(wellnessBreak(3, { wellnessPresented: true }));
    await follower.started;
    expect(mirror.current().generation).toBe(generation);
    follower.stop();
  });

  it('follows every later event and ignores malformed ones', async () => {
    bridge.handle('get_screensaver_state', () => overlayState());
    const seen: number[] = [];
    mirror.subscribe((state) => seen.push(state.generation));
    const follower = follow();
    await follower.started;
    bridge.deliver('screensaver://state', wellnessBreak(8));
    bridge.deliver('screensaver://state', { mode: 'wellness', generation: 9 });
    bridge.deliver('screensaver://state', wellnessBreak(8, { isShowing: false }));
    expect(seen).toEqual([0, 8, 8]);
    expect(mirror.current().isShowing).toBe(false);
    expect(mirror.revision()).toBe(2);
    follower.stop();
  });
});
