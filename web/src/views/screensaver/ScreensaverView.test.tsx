// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { onTestFinished } from 'vitest';

import { bridgedSession } from '../../frame/auth/testing/bridgedSession';
import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import { resetPageScreensaverMirror } from '../../wellness/stateMirror';
import { overlayState, wellnessBreak } from '../../wellness/testing/overlayState';
import ScreensaverView from './ScreensaverView';

let bridge: FakeBridge;

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  resetPageScreensaverMirror();
  bridge = createFakeBridge({ label: 'screensaver' });
  bridge.handle('get_settings', () => ({ pets: [], activePetId: null }));
});

afterEach(() => {
  cleanup();
  bridge.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function preview(patch = {}) {
  return overlayState({
    mode: 'preview',
    isShowing: true,
    generation: 2,
    endsAtMs: Date.now() + 90_000,
    ...patch,
  });
}

async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

describe('the ordinary screensaver', () => {
  it('finds a presentation emitted before the page started through its snapshot', async () => {
    bridge.handle('get_screensaver_state', () => preview());
    bridge.handle('present_screensaver', () => 'accepted');
    const { container } = render(<ScreensaverView />);
    await settle(50);
    expect(container.querySelector('[data-view="screensaver"]')?.getAttribute('data-mode')).toBe('preview');
    expect(bridge.callsTo('present_screensaver')).toEqual([{ generation: 2 }]);
  });

  it('keeps the clock hidden for its first 10 seconds, then counts down', async () => {
    bridge.handle('get_screensaver_state', () => preview());
    bridge.handle('present_screensaver', () => 'accepted');
    render(<ScreensaverView />);
    await settle(9_900);
    expect(screen.queryByLabelText('Screensaver time left')).toBeNull();
    await settle(200);
    expect(screen.getByLabelText('Screensaver time left').textContent).toBe('01:20');
  });

  it('hides the presentation on Escape and on the close button, once', async () => {
    bridge.handle('get_screensaver_state', () => preview({ screensaverPresented: true }));
    bridge.handle('hide_screensaver', () => 'accepted');
    render(<ScreensaverView />);
    await settle(50);
    expect(bridge.callsTo('present_screensaver')).toHaveLength(0);
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Close screensaver' }));
    await settle(50);
    expect(bridge.callsTo('hide_screensaver')).toEqual([{ generation: 2 }]);
  });

  it('retires a refused presentation, counting a stale generation as done', async () => {
    bridge.handle('get_screensaver_state', () => preview());
    bridge.handle('present_screensaver', () => 'wrong_mode');
    bridge.handle('hide_screensaver', () => 'stale_generation');
    render(<ScreensaverView />);
    await settle(50);
    expect(bridge.callsTo('hide_screensaver')).toEqual([{ generation: 2 }]);
  });
});

describe('a wellness break', () => {
  it('ends on Escape before its first visible frame without an exit report', async () => {
    bridge.handle('get_screensaver_state', () => wellnessBreak(6));
    bridge.handle('hide_wellness', () => 'accepted');
    const { container } = render(<ScreensaverView />);
    await settle(100);
    expect(container.querySelector('[data-view="screensaver"]')?.getAttribute('data-mode')).toBe('wellness');
    expect(container.querySelectorAll('video.activity-video')).toHaveLength(2);
    fireEvent.keyDown(window, { key: 'Escape' });
    await settle(100);
    expect(bridge.callsTo('hide_wellness')).toEqual([{ generation: 6 }]);
    expect(bridge.callsTo('present_wellness')).toHaveLength(0);
    expect(bridge.emitted.filter((record) => record.event === 'wellness://analytics')).toEqual([]);
    expect(screen.queryByRole('button', { name: 'End break' })).toBeNull();
  });
});

describe('the start-up work of the window', () => {
  it("marks the route, loads the account's pet cache and follows the cache's publications", async () => {
    const fetchMock = vi.fn(async (_url: unknown) => new Response(null, { status: 503 }));
    vi.stubGlobal('fetch', fetchMock);
    onTestFinished(() => {
      vi.unstubAllGlobals();
    });
    bridge.handle('get_screensaver_state', () => preview({ isShowing: false }));
    bridge.handle('get_pet_asset_cache_revisions', () => []);
    bridge.handle('get_user_pet_cache', (args) => ({
      accountUid: args.uid,
      settings: { pets: [], activePetId: null },
      userPetCache: { userPets: [], userPetOverrides: {}, activePetId: null },
    }));
    const view = render(<ScreensaverView session={bridgedSession('screensaver')} />);
    await settle(50);
    expect(document.body.dataset.appRoute).toBe('screensaver');
    act(() =>
      bridge.deliver(
        'auth://session-changed',
        { session: { uid: 'uid-1', displayName: null, email: null, photoUrl: null }, version: 1 },
        'main',
      ),
    );
    await settle(50);
    expect(bridge.callsTo('get_user_pet_cache')).toEqual([{ uid: 'uid-1' }]);
    const revisionReads = bridge.callsTo('get_pet_asset_cache_revisions').length;
    expect(revisionReads).toBeGreaterThan(0);
    await settle(5_000);
    expect(bridge.callsTo('get_pet_asset_cache_revisions').length).toBeGreaterThan(revisionReads);
    // The wellness configuration is the main and pet windows' work, not this window's.
    expect(fetchMock.mock.calls.map(([url]) => String(url)).filter((url) => url.includes('wellness'))).toEqual([]);
    view.unmount();
    expect(document.body.dataset.appRoute).toBeUndefined();
  });
});
