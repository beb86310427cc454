// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import MainShell from '../MainShell';
import {
  type BackEnd,
  muteShellAndStayOffline,
  mutation,
  shellServices,
} from '../testing/shellServices';
import { PetGenerationApiError } from '../../pet-assets/reference';
import { asset } from '../../pet-assets/testing/fixtures';
import { awaitingDisplayMedia, petBadge } from './homeCards';

const UID = 'u1';
const pets = [
  { serverId: 's1', name: 'Mochi', species: 'cat', generationStatus: 'generating', updatedAt: 't' },
  { serverId: 's2', name: 'Tofu', species: 'dog', generationStatus: 'ready', updatedAt: 't' },
];
const cacheWith = (activePetId: string) => mutation(UID, {}, { userPets: pets, activePetId });

let bridge: FakeBridge;

async function mountHome(backEnd?: BackEnd) {
  bridge.handle('get_settings', () => mutation(UID, {}).settings);
  bridge.handle('get_user_pet_cache', () => cacheWith('s1'));
  const shell = shellServices(UID, pets, backEnd);
  render(<MainShell services={shell.services} />);
  await act(() => bridge.settle());
  return shell;
}

const card = (name: string) =>
  screen.getByRole('button', { name: `Open ${name}` }).closest('li') as HTMLElement;

describe('the home', () => {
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

  it.each([
    ['a generating pet', 'generating', true, 'generating'],
    ['a pet being set up', 'setup', false, 'setup'],
    ['a ready pet whose desktop media are still on their way', 'ready', true, 'movingIn'],
    ['a ready pet with its desktop media has no badge', 'ready', false, null],
    ['an unknown status has no badge', 'drawing', true, null],
  ])('badges: %s', (_, status, movingIn, badge) => {
    expect(petBadge(status, movingIn)).toBe(badge);
  });

  it('counts a pet as moving in until every video the desktop needs first is cached', () => {
    const assets = [
      asset('transition_video', '05-idle', { requiredFor: ['pet.display'] }),
      asset('transition_video', '18-tr', { requiredFor: ['pet.display'] }),
      asset('transition_video', '30-extra'),
    ];
    expect(awaitingDisplayMedia(['/v/05-idle.webm'], assets)).toBe(true);
    expect(awaitingDisplayMedia(['/v/05-idle.webm', '/v/18-tr.webm'], assets)).toBe(false);
    expect(awaitingDisplayMedia([], [])).toBe(false);
  });

  it('shows each account pet with its species and status, and switches from the card menu', async () => {
    await mountHome();
    expect(within(card('Mochi')).getByText('Cat')).toBeTruthy();
    expect(within(card('Mochi')).getByText('Generating')).toBeTruthy();
    expect(within(card('Tofu')).getByText('Dog')).toBeTruthy();
    expect(within(card('Tofu')).queryByText('Generating')).toBeNull();
    expect(card('Mochi').getAttribute('aria-current')).toBe('true');

    bridge.handle('switch_active_user_pet', () => cacheWith('s2'));
    fireEvent.click(screen.getByRole('button', { name: 'More for Tofu' }));
    const menu = screen.getByRole('menu', { name: 'More for Tofu' });
    // The menu takes the focus, so the keyboard goes on from there.
    expect(document.activeElement).toBe(
      within(menu).getByRole('menuitem', { name: 'Make active' }),
    );
    fireEvent.click(within(menu).getByRole('menuitem', { name: 'Make active' }));
    await act(() => bridge.settle());

    expect(bridge.callsTo('switch_active_user_pet')).toEqual([{ serverId: 's2' }]);
    expect(card('Tofu').getAttribute('aria-current')).toBe('true');
    expect(card('Mochi').getAttribute('aria-current')).toBeNull();
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it.each([
    ['the account names no active pet', null, true],
    ['the account names its own active pet, which would win', 's1', false],
  ])('a pet of this computer only can be made active when %s', async (_, accountActive, offered) => {
    const local = { id: 'local-1', name: 'Nori', source: 'user' };
    const settings = { pets: [{ id: 'local-0', name: 'Kiki', source: 'user' }, local], activePetId: 'local-0' };
    bridge.handle('get_settings', () => mutation(UID, settings).settings);
    bridge.handle('get_user_pet_cache', () =>
      mutation(UID, settings, { userPets: pets, activePetId: accountActive }),
    );
    render(<MainShell services={shellServices(UID, pets).services} />);
    await act(() => bridge.settle());

    const more = screen.queryByRole('button', { name: 'More for Nori' });
    expect(more !== null).toBe(offered);
    if (more === null) {
      return;
    }
    bridge.handle('save_pet_profile', ({ profile }) =>
      mutation(UID, { ...settings, activePetId: profile.id }, { userPets: pets, activePetId: null }),
    );
    fireEvent.click(more);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Make active' }));
    await act(() => bridge.settle());
    expect(bridge.callsTo('save_pet_profile').map(({ profile }) => profile.id)).toEqual(['local-1']);
    expect(card('Nori').getAttribute('aria-current')).toBe('true');
  });

  it('shows a refused switch on the card and leaves the active pet as it was', async () => {
    await mountHome();
    bridge.fail('switch_active_user_pet', "Cannot switch pet: user pet 's2' is unavailable.");
    fireEvent.click(screen.getByRole('button', { name: 'More for Tofu' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Make active' }));
    await act(() => bridge.settle());

    expect(within(card('Tofu')).getByRole('alert').textContent).toBe(
      "Couldn't switch to Tofu: Cannot switch pet: user pet 's2' is unavailable.",
    );
    expect(card('Mochi').getAttribute('aria-current')).toBe('true');
  });

  it('closes a card menu with Escape and gives the focus back to its button', async () => {
    await mountHome();
    const button = screen.getByRole('button', { name: 'More for Mochi' });
    fireEvent.click(button);
    // The active pet is already active: its one item is off.
    expect(
      (screen.getByRole('menuitem', { name: 'Make active' }) as HTMLButtonElement).disabled,
    ).toBe(true);
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(button);
  });

  it("opens a pet's page from its card and goes back to the list", async () => {
    await mountHome();
    fireEvent.click(screen.getByRole('button', { name: 'Open Tofu' }));
    expect(screen.getByRole('heading', { level: 1, name: 'Tofu' })).toBeTruthy();
    expect((screen.getByRole('textbox', { name: 'Name' }) as HTMLInputElement).value).toBe('Tofu');
    expect(document.querySelector('main')?.getAttribute('data-homepage-shell')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: /Back to your pets/ }));
    expect(screen.getByRole('button', { name: 'Open Mochi' })).toBeTruthy();
    expect(document.querySelector('main')?.getAttribute('data-homepage-shell')).toBe('true');
  });

  it('asks before leaving unsaved basic info for the general settings', async () => {
    await mountHome();
    fireEvent.click(screen.getByRole('button', { name: 'Open Mochi' }));
    fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), { target: { value: 'Momo' } });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    fireEvent.click(screen.getByRole('button', { name: 'General settings' }));
    expect(confirm).toHaveBeenCalledWith('Discard unsaved basic info changes?');
    expect((screen.getByRole('textbox', { name: 'Name' }) as HTMLInputElement).value).toBe('Momo');
  });

  it.each([
    [
      'deletes a pet on the back end, then from the native cache, and lists it no more',
      () => ({ deleted: true }),
    ],
    [
      'drops the copy here of a pet the account no longer has',
      () => {
        throw new PetGenerationApiError(404, 'Pet not found', 'not_found');
      },
    ],
  ])('%s', async (_, deleteAnswer) => {
    const { requests, services } = await mountHome((request) =>
      request.method === 'DELETE' ? deleteAnswer() : undefined,
    );
    bridge.handle('delete_user_pet_local', ({ serverId }) =>
      mutation(
        UID,
        {},
        { userPets: pets.filter((pet) => pet.serverId !== serverId), activePetId: 's1' },
      ),
    );
    services.loadAccountPets.mockResolvedValue(pets.filter((pet) => pet.serverId !== 's2'));
    fireEvent.click(screen.getByRole('button', { name: 'Open Tofu' }));
    fireEvent.click(screen.getByRole('button', { name: 'Delete pet' }));
    fireEvent.click(
      within(screen.getByRole('alertdialog', { name: 'Delete Tofu?' })).getByRole('button', {
        name: 'Delete',
      }),
    );
    await act(() => bridge.settle());

    const deletion = requests.find((request) => request.method === 'DELETE');
    expect(deletion).toMatchObject({ path: '/api/pets/s2', uid: UID });
    expect(bridge.callsTo('delete_user_pet_local')).toEqual([{ serverId: 's2' }]);
    expect(screen.queryByRole('button', { name: 'Open Tofu' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Open Mochi' })).toBeTruthy();
  });

  it('keeps a pet the back end would not delete, with the reason shown', async () => {
    await mountHome((request) => {
      if (request.method === 'DELETE') {
        throw new PetGenerationApiError(503, 'Service unavailable', null);
      }
      return undefined;
    });
    fireEvent.click(screen.getByRole('button', { name: 'Open Tofu' }));
    fireEvent.click(screen.getByRole('button', { name: 'Delete pet' }));
    fireEvent.click(
      within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Delete' }),
    );
    await act(() => bridge.settle());
    expect(within(screen.getByRole('alertdialog')).getByRole('alert').textContent).toBe(
      "Couldn't delete: Service unavailable",
    );
    expect(bridge.callsTo('delete_user_pet_local')).toEqual([]);
  });

  it("renames an account pet on the back end, then writes the account's list to the native cache", async () => {
    const renamed = { ...pets[1], name: 'Tora' };
    const { requests } = await mountHome((request) => {
      if (request.method === 'PATCH') {
        return { pet: { serverId: 's2' } };
      }
      return request.method === 'GET' ? { pets: [pets[0], renamed].map(record) } : undefined;
    });
    bridge.handle('set_user_pets', ({ pets: listed }) =>
      mutation(UID, {}, { userPets: listed, activePetId: 's1' }),
    );
    bridge.handle('save_user_pet_override', () =>
      mutation(UID, {}, { userPets: [pets[0], renamed], activePetId: 's1' }),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Open Tofu' }));
    fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), { target: { value: 'Tora' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await act(() => bridge.settle());

    expect(requests.find((request) => request.method === 'PATCH')).toMatchObject({
      path: '/api/pets/s2',
      body: { name: 'Tora' },
    });
    expect(
      bridge
        .callsTo('set_user_pets')
        .at(-1)
        ?.pets.map((pet: { name: string }) => pet.name),
    ).toEqual(['Mochi', 'Tora']);
    expect(bridge.callsTo('save_user_pet_override').at(-1)?.serverId).toBe('s2');
    expect(screen.getByRole('heading', { level: 1, name: 'Tora' })).toBeTruthy();
  });
});

// A pet as the back end's list carries it, every key present.
function record(pet: (typeof pets)[number]) {
  return {
    breed: null,
    ageYears: null,
    sex: null,
    source: 'user',
    companionId: null,
    residentId: null,
    moveInDate: null,
    displayImageUrl: null,
    homeDenImageUrl: null,
    referenceImageUrls: [],
    ...pet,
  };
}
