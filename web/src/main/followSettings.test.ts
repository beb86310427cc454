import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import {
  followSettings,
  type FollowSettingsOptions,
  type ScreensaverTracker,
} from './followSettings';
import type { PetMutationResult } from './petMutation';
import type { SettingsView } from './settingsView';

function change(accountUid: string | null, petId: string): PetMutationResult {
  const settings = { pets: [{ id: petId }], activePetId: petId };
  return { accountUid, settings, userPetCache: null };
}

describe('followSettings', () => {
  let bridge: FakeBridge;
  let applied: string[];
  let loaded: number;
  let options: FollowSettingsOptions;

  beforeEach(() => {
    bridge = createFakeBridge({ label: 'main' });
    bridge.handle('get_settings', () => ({ pets: [{ id: 'from-read' }], activePetId: 'x' }));
    bridge.handle('get_screensaver_state', () => ({ active: false }));
    applied = [];
    loaded = 0;
    options = {
      currentUid: () => 'uid-a',
      applyChange: (result) => applied.push(`change:${result.accountUid}`),
      applyRead: (view: SettingsView) => applied.push(`read:${view.activePetId}`),
      markLoaded: () => {
        loaded += 1;
      },
    };
  });
  afterEach(() => {
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  it.each<[string, (() => void) | null, string[]]>([
    ['nothing arrives during the read', null, ['read:from-read']],
    [
      'a change of this account arrives during the read',
      () => bridge.deliver('settings://changed', change('uid-a', 'newer')),
      ['change:uid-a'],
    ],
    [
      'a change of another account arrives during the read',
      () => bridge.deliver('settings://changed', change('uid-b', 'other')),
      ['read:from-read'],
    ],
  ])('when %s', async (_, during, expected) => {
    const error = vi.spyOn(console, 'error');
    const held = bridge.hold('get_settings');
    const follower = followSettings(options);
    await vi.waitFor(() => expect(held.waiting).toBe(1));
    during?.();
    held.answer({ pets: [{ id: 'from-read' }], activePetId: 'from-read' });
    await follower.started;
    expect(applied).toEqual(expected);
    expect(loaded).toBe(1);
    expect(error).not.toHaveBeenCalled();
    follower.stop();
  });

  it('marks the settings loaded and logs when a read fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    bridge.fail('get_screensaver_state', 'no screensaver');
    const follower = followSettings(options);
    await follower.started;
    expect(applied).toEqual([]);
    expect(loaded).toBe(1);
    expect(error).toHaveBeenCalledTimes(1);
    follower.stop();
  });

  it('merges the screensaver snapshot with the revision noted before the read', async () => {
    let revision = 4;
    const merged: unknown[] = [];
    const screensaver: ScreensaverTracker = {
      handleState: () => {
        revision += 1;
      },
      revision: () => revision,
      mergeSnapshot: (snapshot, noted) => merged.push([snapshot, noted]),
    };
    const held = bridge.hold('get_screensaver_state');
    const follower = followSettings({ ...options, screensaver });
    await vi.waitFor(() => expect(held.waiting).toBe(1));
    bridge.deliver('screensaver://state', { active: true });
    held.answer({ active: false });
    await follower.started;
    expect(revision).toBe(5);
    expect(merged).toEqual([[{ active: false }, 4]]);
    follower.stop();
  });

  it('logs each refused subscription with its text and still loads', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    bridge.fail('plugin:event|listen', 'refused');
    const listenForQuit = vi.fn(async () => null);
    const follower = followSettings({ ...options, listenForQuit });
    await follower.started;
    expect(error.mock.calls.map(([text]) => text)).toEqual([
      '[screensaver] failed to subscribe for changes',
      '[settings] failed to subscribe for changes',
    ]);
    expect(loaded).toBe(1);
    expect(listenForQuit).toHaveBeenCalledTimes(1);
  });

  it('registers the quit listener after the reads; stop releases every subscription', async () => {
    const order: string[] = [];
    const follower = followSettings({
      ...options,
      markLoaded: () => order.push('loaded'),
      listenForQuit: async () => {
        order.push('quit listener');
        return null;
      },
    });
    await follower.started;
    expect(order).toEqual(['loaded', 'quit listener']);
    expect(bridge.listenerCount('settings://changed')).toBe(1);
    follower.stop();
    await bridge.settle();
    expect(bridge.listenerCount('settings://changed')).toBe(0);
    expect(bridge.listenerCount('screensaver://state')).toBe(0);
    bridge.deliver('settings://changed', change('uid-a', 'late'));
    expect(applied).toEqual(['read:from-read']);
  });

  it('drops a read that answers after unmounting', async () => {
    const held = bridge.hold('get_settings');
    const follower = followSettings(options);
    await vi.waitFor(() => expect(held.waiting).toBe(1));
    follower.stop();
    held.answer({ pets: [] });
    await follower.started;
    expect(applied).toEqual([]);
    expect(loaded).toBe(0);
  });
});
