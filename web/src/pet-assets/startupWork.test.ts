// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import { type BuiltStartupWork, runStartupSteps, startupSteps } from '../main/startupTasks';
import { CACHE_UPDATED_EVENT } from './revisionFollower';
import { petAssetStartupWork } from './startupWork';

describe('the pet asset start-up steps', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    vi.useFakeTimers();
    bridge = createFakeBridge({ label: 'pet' });
    bridge.handle('get_pet_asset_cache_revisions', () => []);
    bridge.handle('reconcile_pet_asset_paths', () => null);
  });
  afterEach(() => {
    bridge.uninstall();
    vi.useRealTimers();
  });

  it('fit the shell step list and stop with the surface', async () => {
    const nothing = () => undefined;
    const built: BuiltStartupWork = {
      skillAndAskRelays: nothing,
      followSettings: nothing,
      identityServiceLocale: nothing,
      companionPresence: nothing,
      heartbeatDrainTriggers: nothing,
      presentationAndSurveys: nothing,
    };
    const work = petAssetStartupWork({
      currentUid: () => 'uid-1',
      activePet: () => ({
        id: 'pet-1',
        serverId: 'pet-1',
        source: 'adopted',
        generatedImagePaths: [],
        generatedVideoPaths: [],
      }),
      applyPetMutation: () => undefined,
    });
    const stop = runStartupSteps('pet', startupSteps(built, work));
    await bridge.settle();
    expect(bridge.listenerCount(CACHE_UPDATED_EVENT)).toBe(1);
    expect(bridge.callsTo('reconcile_pet_asset_paths')).toHaveLength(1);
    stop();
    await bridge.settle();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(bridge.listenerCount(CACHE_UPDATED_EVENT)).toBe(0);
    expect(bridge.callsTo('reconcile_pet_asset_paths')).toHaveLength(1);
    expect(bridge.callsTo('get_pet_asset_cache_revisions')).toHaveLength(1);
  });
});
