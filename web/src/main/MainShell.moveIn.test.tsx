// @vitest-environment jsdom
// The move-in as the real main window shows it: over the home, holding the welcome and onboarding
// back while it runs, with its dialog's buttons reaching the pets flow.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import MainShell, { type MainShellServices } from './MainShell';
import type { PetsFlow } from './petsFlow';
import type { PetsFlowHooks } from './pets/createPetsFlow';
import type { MoveInPresentation } from './pets/moveInPresentation';
import { shellServices } from './testing/shellServices';

const LOADING: MoveInPresentation = {
  petId: 's1',
  name: 'Kumo',
  attemptId: 'move-in-1',
  phase: 'loading',
  progress: null,
  stage: null,
  failure: null,
  dismissed: false,
};

let bridge: FakeBridge;
let hooks: PetsFlowHooks;
let moveIns: PetsFlow['moveIns'];

async function mount() {
  const services: Partial<MainShellServices> = {
    // An account without pets yet: the welcome is due.
    ...shellServices('u1').services,
    petsFlow: (given) => {
      hooks = given;
      return { startMoveIn: vi.fn(), createFromRegistration: vi.fn(), moveIns };
    },
  };
  render(<MainShell services={services} />);
  await act(() => bridge.settle());
}

const present = (presentation: MoveInPresentation | null) =>
  act(() => hooks.onMoveInPresentation?.(presentation));
const welcomeShown = () => document.querySelector('.welcome-story') !== null;

describe('the main window during a move-in', () => {
  beforeEach(() => {
    bridge = createFakeBridge({ label: 'main' });
    bridge.handle('get_settings', () => ({ locale: 'en', pets: [], onboardingEligible: true }));
    moveIns = { cacheFailed: vi.fn(), cacheProgress: vi.fn(), retry: vi.fn(), dismiss: vi.fn() };
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  it('shows "Moving in" instead of the welcome, and the welcome again once it ended', async () => {
    await mount();
    expect(welcomeShown()).toBe(true);

    await present(LOADING);
    expect(screen.getByRole('dialog', { name: 'Kumo is moving in' })).toBeTruthy();
    expect(welcomeShown()).toBe(false);
    // Onboarding is held back too: the home is drawn under the overlay.
    expect(document.querySelector('[data-current-page]')?.getAttribute('data-current-page')).toBe(
      'home',
    );

    await present(null);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(welcomeShown()).toBe(true);
  });

  it('hands Retry and Not now of the recovery dialog to the pets flow', async () => {
    await mount();
    await present({
      ...LOADING,
      phase: 'failed',
      failure: { source: 'asset_cache', detail: 'Failed to download cloud asset (403 Forbidden)' },
    });
    const dialog = screen.getByRole('alertdialog', { name: 'Kumo couldn’t move in' });
    expect(welcomeShown()).toBe(false);

    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(moveIns.retry).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(moveIns.dismiss).toHaveBeenCalledTimes(1);
  });

  it('lets onboarding through once the overlay was hidden', async () => {
    await mount();
    await present({ ...LOADING, dismissed: true });
    expect(screen.queryByRole('dialog')).toBeNull();
    // The welcome stays held while the move-in runs; onboarding itself may show.
    expect(welcomeShown()).toBe(false);
    expect(document.querySelector('[data-current-page]')?.getAttribute('data-current-page')).toBe(
      'adoption',
    );
  });
});
