// @vitest-environment jsdom
// The real main window, mounted over a bridge that records everything: each start-up step whose
// module the shell passes in (the steps the type does not force) must leave its mark.
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import MainShell, { type MainShellServices } from './MainShell';
import type { PendingStartupWork } from './startupTasks';
import { shellServices } from './testing/shellServices';

const UID = 'u1';
const PET = 's1';

const settings = {
  locale: 'en',
  activePetId: PET,
  pets: [{ id: PET, serverId: PET, source: 'user', name: 'Mochi' }],
};
const loadedCache = {
  accountUid: UID,
  settings,
  userPetCache: { userPets: [], userPetOverrides: {}, activePetId: null },
};

let bridge: FakeBridge;
let fetchMock: ReturnType<typeof vi.fn>;
let services: Partial<MainShellServices> & { loadCatalog: ReturnType<typeof vi.fn> };

// What each step leaves on the bridge (or on the shell's services) once it started. A step with
// no module in this application yet is named as such, so that a new one cannot slip by.
const started: Record<keyof PendingStartupWork, (() => void) | 'no module yet'> = {
  wellnessConfigFollower: () =>
    expect(fetchMock.mock.calls.map(([url]) => String(url))).toContainEqual(
      expect.stringMatching(/\/api\/wellness-config$/),
    ),
  resourceConfigMonitor: () =>
    expect(bridge.listenerCount('resources://active-config-request')).toBe(1),
  petMoveInHoldRelease: () =>
    // The hold an earlier run left, released with its own request id.
    expect(bridge.callsTo('set_pet_move_in_target')).toEqual([{ petId: null, requestId: 5 }]),
  petAssetRevisionFollower: () => {
    expect(bridge.listenerCount('pet-assets://cache-updated')).toBe(1);
    expect(bridge.listenerCount('pet-assets://cache-change')).toBe(1);
    expect(bridge.listenerCount('pet-assets://cache-progress')).toBe(1);
    expect(bridge.callsTo('get_pet_asset_cache_revisions').length).toBeGreaterThan(0);
  },
  windowAnalyticsRelays: () => expect(bridge.listenerCount('wellness://analytics')).toBe(1),
  petCacheHydration: () => expect(bridge.callsTo('get_user_pet_cache')).toEqual([{ uid: UID }]),
  adoptionCatalogRefresh: () => expect(services.loadCatalog).toHaveBeenCalledWith(UID, 'en'),
  petAssetReconciliation: () =>
    expect(bridge.callsTo('reconcile_pet_asset_paths')).toContainEqual({
      accountUid: UID,
      petId: PET,
      observedImagePaths: [],
      observedVideoPaths: [],
    }),
};

describe('the main window start-up', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    bridge = createFakeBridge({ label: 'main' });
    fetchMock = vi.fn(() => Promise.reject(new TypeError('offline')));
    vi.stubGlobal('fetch', fetchMock);
    bridge.handle('get_settings', () => settings);
    bridge.handle('get_pet_move_in_target', () => ({ petId: PET, requestId: 5 }));
    bridge.handle('set_pet_move_in_target', () => true);
    bridge.handle('get_user_pet_cache', () => loadedCache);
    bridge.handle('set_user_pets', () => loadedCache);
    bridge.handle('get_pet_asset_cache_revisions', () => []);
    bridge.handle('reconcile_pet_asset_paths', () => null);
    services = shellServices(UID).services;
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    bridge.uninstall();
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('starts every step the main window runs', async () => {
    render(<MainShell services={services} />);
    await act(() => bridge.settle());
    // The active pet is reconciled on the observer's first round after the settings arrived.
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    await act(() => bridge.settle());

    const missing: string[] = [];
    for (const [name, check] of Object.entries(started)) {
      if (check === 'no module yet') {
        continue;
      }
      try {
        check();
      } catch (error) {
        missing.push(`${name}: ${(error as Error).message.split('\n')[0]}`);
      }
    }
    expect(missing).toEqual([]);
  });

  it('leaves a hold of this page alone', async () => {
    // A request id from after the page started is one of its own move-ins, not a leftover.
    bridge.handle('get_pet_move_in_target', () => ({ petId: PET, requestId: Date.now() + 1 }));
    render(<MainShell services={services} />);
    await act(() => bridge.settle());
    expect(bridge.callsTo('get_pet_move_in_target')).toHaveLength(1);
    expect(bridge.callsTo('set_pet_move_in_target')).toEqual([]);
  });
});
