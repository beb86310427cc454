// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import { TRY_CLEARER_PHOTOS } from '../../pet-assets/reference';
import MainShell from '../MainShell';
import type { PetsFlow } from '../petsFlow';
import { muteShellAndStayOffline, mutation, shellServices } from '../testing/shellServices';

const UID = 'u1';
// Created on the account, but its photos never made it: it still needs its registration.
const unfinished = {
  serverId: 's1',
  name: 'Kumo',
  species: 'cat',
  generationStatus: null,
  residentId: 'CV-26-ABC123',
  moveInDate: '2026-12-16',
  updatedAt: 't',
};

let bridge: FakeBridge;

async function openEditor(createFromRegistration: PetsFlow['createFromRegistration']) {
  bridge.handle('get_settings', () => mutation(UID, {}).settings);
  bridge.handle('get_user_pet_cache', () =>
    mutation(UID, {}, { userPets: [unfinished], activePetId: 's1' }),
  );
  const { services } = shellServices(UID, [unfinished]);
  render(
    <MainShell
      services={{
        ...services,
        petsFlow: () => ({
          startMoveIn: vi.fn(),
          createFromRegistration,
          moveIns: { cacheFailed: vi.fn(), cacheProgress: vi.fn(), retry: vi.fn(), dismiss: vi.fn() },
        }),
      }}
    />,
  );
  await act(() => bridge.settle());
  fireEvent.click(screen.getByRole('button', { name: 'More for Kumo' }));
  fireEvent.click(screen.getByRole('menuitem', { name: 'Finish registration' }));
}

async function submitForm() {
  fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), { target: { value: 'Kumo' } });
  fireEvent.change(screen.getByRole('textbox', { name: 'Age' }), { target: { value: '3' } });
  fireEvent.click(screen.getByRole('button', { name: 'Boy' }));
  const photo = new File(['x'], 'kumo.png', { type: 'image/png' });
  fireEvent.change(screen.getByLabelText('Add photo 1'), { target: { files: [photo] } });
  vi.useFakeTimers();
  fireEvent.click(screen.getByRole('button', { name: 'Make It Official' }));
  await act(() => vi.advanceTimersByTimeAsync(600));
  vi.useRealTimers();
  return photo;
}

describe('the registration editor', () => {
  beforeEach(() => {
    bridge = createFakeBridge();
    muteShellAndStayOffline();
  });
  afterEach(() => {
    cleanup();
    bridge.uninstall();
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  it("finishes an unfinished pet's registration with its own resident ID, then shows the home", async () => {
    const createFromRegistration = vi.fn(async () => {});
    await openEditor(createFromRegistration);
    expect(screen.getByRole('heading', { name: 'Move-in Registration' })).toBeTruthy();
    expect(document.querySelector('[data-registration-editor="s1"]')).not.toBeNull();
    expect(screen.getByText('ID: CV-26-ABC123')).toBeTruthy();

    const photo = await submitForm();
    expect(createFromRegistration).toHaveBeenCalledWith(
      {
        age: '3',
        gender: 'boy',
        // The kind the account already knows, chosen from the start.
        species: 'cat',
        name: 'Kumo',
        petId: 's1',
        photoFiles: [photo],
        registration: { residentId: 'CV-26-ABC123', moveInDate: '2026-12-16' },
      },
      'homepage',
    );
    await act(async () => {});
    expect(screen.getByRole('button', { name: 'Open Kumo' })).toBeTruthy();
  });

  it('keeps the editor open with the photo error when the photos are refused', async () => {
    await openEditor(vi.fn(async () => Promise.reject(new Error(TRY_CLEARER_PHOTOS))));
    await submitForm();
    await act(async () => {});
    expect(screen.getByText(TRY_CLEARER_PHOTOS)).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Move-in Registration' })).toBeTruthy();
  });
});
