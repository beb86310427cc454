// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import { placeholderAssetStateId } from '../views/pet/assetStateId';
import { DISPLAY_STATE_COMMAND } from './petBootstrapWatch';
import { mergedSettingsView, type ShellPetState } from './petMutation';
import { DEFAULT_SETTINGS_VIEW } from './settingsView';
import { usePetBootstrapWatch } from './usePetBootstrapWatch';

type PetState = Pick<ShellPetState, 'view' | 'cache'>;

const MOCHI_STATE: PetState = {
  view: mergedSettingsView({
    accountUid: null,
    settings: { activePetId: 'mochi', pets: [{ id: 'mochi', name: 'Mochi' }] },
    userPetCache: null,
  }),
  cache: null,
};

describe('the main window mounting the bootstrap watch', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = createFakeBridge({ label: 'main' });
    bridge.handle(DISPLAY_STATE_COMMAND, () => 'not a display state');
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });
  afterEach(() => {
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  function mount(initial: { state: PetState; loaded: boolean }) {
    return renderHook(
      ({ state, loaded }) => usePetBootstrapWatch(null, state, loaded),
      { initialProps: initial },
    );
  }

  it('looks once the settings are read, and again at every change of the pet state', async () => {
    const view = mount({ state: MOCHI_STATE, loaded: false });
    await act(() => bridge.settle());
    expect(bridge.callsTo(DISPLAY_STATE_COMMAND)).toHaveLength(0);
    expect(document.body.dataset.petBootstrap).toBeUndefined();

    view.rerender({ state: MOCHI_STATE, loaded: true });
    await act(() => bridge.settle());
    expect(bridge.callsTo(DISPLAY_STATE_COMMAND)).toEqual([
      { petId: 'mochi', assetStateId: placeholderAssetStateId('mochi') },
    ]);
    // An answer it cannot read: nothing to do until something changes.
    expect(document.body.dataset.petBootstrap).toBe('idle');

    // A settings change applied to the window: a new state with the same pet.
    view.rerender({ state: { ...MOCHI_STATE, view: { ...MOCHI_STATE.view } }, loaded: true });
    await act(() => bridge.settle());
    expect(bridge.callsTo(DISPLAY_STATE_COMMAND)).toHaveLength(2);

    view.unmount();
    expect(document.body.dataset.petBootstrap).toBeUndefined();
  });

  it('looks at nothing while the view names no pet', async () => {
    mount({ state: { view: DEFAULT_SETTINGS_VIEW, cache: null }, loaded: true });
    await act(() => bridge.settle());
    expect(bridge.callsTo(DISPLAY_STATE_COMMAND)).toHaveLength(0);
  });
});
