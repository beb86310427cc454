// @vitest-environment jsdom
// The real main window, mounted over a bridge that records everything: each start-up step whose
// module the shell passes in (the steps the type does not force) must leave its mark, and the
// features the shell composes start in its fixed order.
import { act, cleanup, render } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { AuthSessionHook } from '../frame/auth';
import { createFakeBridge, type FakeBridge, type RecordedCall } from '../frame/bridge';
import MainShell, { type MainShellServices } from './MainShell';
import type { PendingStartupWork } from './startupTasks';
import { sessionFor, shellServices } from './testing/shellServices';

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

// The commands that read or change the native account pet cache. Sent before the start-up work
// loaded the session's cache, one works on no account's cache or on one the hydration then
// drops (the native side answers "Not signed in").
const PET_CACHE_COMMANDS = new Set([
  'get_user_pet_cache',
  'clear_active_user_pet_cache',
  'set_user_pets',
  'switch_active_user_pet',
  'save_user_pet_override',
  'import_pet_photo_data',
]);
const petCacheCalls = (calls: readonly RecordedCall[]) =>
  calls.filter((call) => PET_CACHE_COMMANDS.has(call.name));
const listensTo = (event: string) => (call: RecordedCall) =>
  call.name === 'plugin:event|listen' && call.args.event === event;

// A session hook the test switches, as the identity service answers after the page mounted.
function switchableSession(initial: AuthSessionHook) {
  let become: ((session: AuthSessionHook) => void) | null = null;
  return {
    useSession: () => {
      const [session, setSession] = useState(initial);
      become = setSession;
      return session;
    },
    become: (session: AuthSessionHook) => act(() => become?.(session)),
  };
}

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

  it.each([
    ['signed in', UID, { name: 'get_user_pet_cache', args: { uid: UID } }],
    ['signed out', null, { name: 'clear_active_user_pet_cache', args: {} }],
  ])(
    '%s: the session pet cache is loaded in the mount itself, before any other use of it',
    (_, uid, hydration) => {
      bridge.handle('clear_active_user_pet_cache', () => ({ ...loadedCache, accountUid: null }));
      // The effects of the first commit run inside render(); nothing has answered yet.
      render(<MainShell services={shellServices(uid).services} />);
      expect(petCacheCalls(bridge.calls)[0]).toEqual(hydration);
    },
  );

  it('loads the pet cache in the commit where the session becomes known, and not before', async () => {
    const session = switchableSession({ ...sessionFor(null), authReady: false });
    render(<MainShell services={{ ...services, useSession: session.useSession }} />);
    await act(() => bridge.settle());
    expect(petCacheCalls(bridge.calls)).toEqual([]);

    const before = bridge.calls.length;
    await session.become(sessionFor(UID));
    expect(petCacheCalls(bridge.calls.slice(before))[0]).toEqual({
      name: 'get_user_pet_cache',
      args: { uid: UID },
    });
  });

  it("starts each feature's work in the shell's order", () => {
    // In the order the shell mounts them; each is the first thing its feature asks of the bridge.
    const marks: [string, (call: RecordedCall) => boolean][] = [
      ['reminder sync', listensTo('reminder://sync-requested')],
      ['start-up: resource configurations', listensTo('resources://active-config-request')],
      ['start-up: Ask relays', listensTo('ask://shortcut-requested')],
      ['start-up: the session pet cache', (call) => call.name === 'get_user_pet_cache'],
      ['start-up: presentations and surveys', listensTo('app://main-window-presented')],
      ['assistant tutorial prelude', listensTo('assistant-tutorial://state')],
      ['update prompts', listensTo('app-update:request')],
      ['survey skill-use reports', listensTo('skills://interaction-completed')],
    ];
    render(<MainShell services={services} />);
    const firstCall = new Map(
      marks.map(([name, matches]) => [name, bridge.calls.findIndex(matches)] as const),
    );
    expect([...firstCall].filter(([, index]) => index < 0).map(([name]) => name)).toEqual([]);
    const started = [...firstCall].sort(([, a], [, b]) => a - b).map(([name]) => name);
    expect(started).toEqual(marks.map(([name]) => name));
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
