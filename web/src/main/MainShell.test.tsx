// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { AuthSessionHook } from '../frame/auth';
import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import { overlayState } from '../wellness/testing/overlayState';
import type { SweepDeps } from '../pet-assets/generation';
import type { PetRequest } from '../pet-assets/reference';
import { builtInCatalog } from '../onboarding';
import type { AccountPet } from './accountPets';
import MainShell, { type MainShellServices } from './MainShell';
import type { ShellSheetProps } from './sheets';

function sessionFor(uid: string | null): AuthSessionHook {
  return {
    authSession: uid === null ? null : { uid, displayName: null, email: null, photoUrl: null },
    authReady: true,
    authError: null,
    setAuthError: vi.fn(),
    signInWithProvider: vi.fn(async () => null),
    signOutAccount: vi.fn(async () => {}),
    invalidateAuthSessionForReauthentication: vi.fn(),
  };
}

function servicesFor(uid: string | null, accountPets: AccountPet[] = []) {
  const log: string[] = [];
  const session = sessionFor(uid);
  const services = {
    useSession: () => session,
    loadAccountPets: vi.fn(async () => accountPets),
    loadCatalog: vi.fn(async () => builtInCatalog()),
    // The back end's pet list as the account cache reads it: empty.
    sendPetRequest: vi.fn(async (request: PetRequest<unknown>) =>
      request.answer.parse({ pets: [] }),
    ) as unknown as MainShellServices['sendPetRequest'],
    startGenerationSweep: vi.fn(() => ({ requestPet: vi.fn(), stop: vi.fn() })),
    analytics: {
      track: vi.fn((name: string) => {
        log.push(name);
      }),
      flushAnalytics: vi.fn(async () => {
        log.push('flush');
      }),
    },
  } satisfies Partial<MainShellServices>;
  return { services, session, log };
}

const settings = (fields: Record<string, unknown>) => ({
  locale: 'en',
  pets: [],
  onboardingEligible: false,
  ...fields,
});

let bridge: FakeBridge;

async function mount(services: Partial<MainShellServices>) {
  const view = render(<MainShell services={services} />);
  await act(() => bridge.settle());
  return view;
}

const petNames = () =>
  within(screen.getByRole('list'))
    .getAllByRole('listitem')
    .map((item) => item.textContent);

describe('main shell', () => {
  beforeEach(() => {
    bridge = createFakeBridge();
    // The overlay state is read beside the settings at start-up.
    bridge.handle('get_screensaver_state', () => overlayState());
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  it('shows a fresh user the welcome, the path choice, then the sign-in prompt', async () => {
    bridge.handle('get_settings', () => settings({ onboardingEligible: true }));
    const { services, session } = servicesFor(null);
    await mount(services);

    expect(document.querySelector('main')).toBeNull();
    fireEvent.ended(document.querySelector('video') as HTMLVideoElement);
    fireEvent.click(screen.getByRole('button', { name: 'SAY HELLO!' }));
    await act(() => bridge.settle());

    expect(services.analytics.track).toHaveBeenCalledWith('onboarding_start');
    expect(screen.getByRole('heading', { name: "Who's joining you today?" })).toBeTruthy();
    const pages = document.querySelector('[data-current-page]');
    expect(pages?.getAttribute('data-current-page')).toBe('adoption');

    const adopt = screen.getByRole('region', { name: "See who's waiting" });
    fireEvent.click(within(adopt).getByRole('button', { name: 'Continue' }));
    const dialog = screen.getByRole('dialog', { name: /Sign in to/ });
    const providers = within(dialog)
      .getAllByRole('button')
      .map((button) => button.textContent);
    expect(providers).toEqual([
      '×',
      'Continue with Google',
      'Continue with Apple',
      'Continue with Facebook',
    ]);
    // This test build has no identity settings: the providers are off and the warning says why.
    expect(within(dialog).getByRole('alert').textContent).toMatch(
      /^Firebase Web sign-in is not configured\. Missing VITE_FIREBASE_API_KEY, /,
    );
    expect(session.signInWithProvider).not.toHaveBeenCalled();

    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('heading', { name: "Who's joining you today?" })).toBeTruthy();
  });

  it('shows a user with pets the home, their pets and the active one', async () => {
    bridge.handle('get_settings', () =>
      settings({
        activePetId: 'p2',
        pets: [
          { id: 'p1', name: 'Mochi', serverId: 's1' },
          { id: 'p2', name: 'Tofu', serverId: 's2' },
        ],
      }),
    );
    const { services } = servicesFor('u1', [
      { serverId: 's1', name: 'Mochi' },
      { serverId: 's3', name: 'Papi', source: 'adopted', companionId: 'papi' },
    ]);
    const view = await mount(services);

    expect(document.body.dataset.appRoute).toBe('settings');
    const main = screen.getByRole('main');
    expect(main.classList.contains('settings-shell')).toBe(true);
    expect(main.getAttribute('data-locale')).toBe('en');
    expect(screen.getByRole('heading', { level: 1 }).id).toBe('home-title');
    expect(screen.getByRole('button', { name: 'General settings' })).toBeTruthy();
    expect(screen.queryByText('SAY HELLO!')).toBeNull();
    expect(document.querySelector('[data-current-page]')?.getAttribute('data-current-page')).toBe(
      'home',
    );
    // The account's adopted pet is listed after the settings pets until it moves in.
    expect(petNames()).toEqual(['MMochi', 'TTofuActive', 'Papi']);
    expect(screen.getByText('Tofu').closest('li')?.getAttribute('aria-current')).toBe('true');
    expect(services.loadAccountPets).toHaveBeenCalledWith('u1');

    view.unmount();
    expect(document.body.dataset.appRoute).toBeUndefined();
  });

  it('marks the first account pet active when the settings name none', async () => {
    bridge.handle('get_settings', () => settings({}));
    const { services } = servicesFor('u1', [
      { serverId: 's1', name: 'Papi', source: 'adopted', companionId: 'papi' },
      { serverId: 's2', name: 'Bean' },
    ]);
    await mount(services);
    expect(petNames()).toEqual(['PapiActive', 'BBean']);
  });

  it('applies settings changes of the signed-in account only', async () => {
    bridge.handle('get_settings', () => settings({ pets: [{ id: 'p1', name: 'Mochi' }] }));
    const { services } = servicesFor('u1', [{ serverId: 's1', name: 'Remote' }]);
    await mount(services);
    expect(petNames()).toEqual(['MMochiActive', 'RRemote']);

    const change = (accountUid: string | null, name: string) => ({
      accountUid,
      settings: settings({ pets: [{ id: 'p9', name }] }),
      userPetCache: null,
    });
    for (const other of ['u2', null]) {
      act(() => bridge.deliver('settings://changed', change(other, 'Intruder')));
      await act(() => bridge.settle());
      expect(petNames()).toEqual(['MMochiActive', 'RRemote']);
    }
    act(() => bridge.deliver('settings://changed', change('u1', 'Bean')));
    await act(() => bridge.settle());
    expect(petNames()).toEqual(['BBeanActive', 'RRemote']);
  });

  it('answers a quit once the settings were read: app_quit, then the flush', async () => {
    const read = bridge.hold('get_settings');
    const { services, log } = servicesFor('u1', [{ serverId: 's1', name: 'Mochi' }]);
    await mount(services);
    expect(bridge.listenerCount('app://quit-requested')).toBe(0);

    read.answer(settings({}));
    await act(() => bridge.settle());
    expect(bridge.listenerCount('app://quit-requested')).toBe(1);

    act(() => bridge.deliver('app://quit-requested'));
    await act(() => bridge.settle());
    expect(log.filter((name) => name === 'app_quit' || name === 'flush')).toEqual([
      'app_quit',
      'flush',
    ]);
  });

  it('presents Ask on the shortcut only when available, and releases its listeners', async () => {
    bridge.handle('get_settings', () => settings({}));
    const { services } = servicesFor('u1', [{ serverId: 's1', name: 'Mochi' }]);
    const view = await mount(services);
    expect(bridge.listenerCount('ask://shortcut-requested')).toBe(1);

    act(() => bridge.deliver('ask://shortcut-requested', { method: 'Click pet' }));
    await act(() => bridge.settle());
    // The Ask availability relays are not mounted, so Ask counts as unavailable.
    expect(bridge.callsTo('present_ask_window')).toEqual([]);

    view.unmount();
    await act(() => bridge.settle());
    const events = ['ask://shortcut-requested', 'app://quit-requested', 'settings://changed'];
    for (const event of events) {
      expect(bridge.listenerCount(event)).toBe(0);
    }
  });

  it('opens the settings and wellness sheets from the home and returns to it', async () => {
    bridge.handle('get_settings', () =>
      settings({ pets: [{ id: 'p1', name: 'Mochi' }], wellnessEnabled: false }),
    );
    const { services, log } = servicesFor('u1', [{ serverId: 's1', name: 'Mochi' }]);
    const sheet = ({ page, onClose }: ShellSheetProps) => (
      <div role="dialog" aria-label={`sheet ${page}`}>
        <button type="button" onClick={onClose}>
          Done
        </button>
      </div>
    );
    await mount({ ...services, sheets: { settings: sheet, wellness: sheet } });
    expect(screen.getByRole('main').getAttribute('aria-label')).toBe('Corvelle');

    fireEvent.click(screen.getByRole('button', { name: 'General settings' }));
    expect(screen.getByRole('dialog', { name: 'sheet general' })).toBeTruthy();
    // Off the identity pages the header's title labels the workbench.
    expect(screen.getByRole('main').getAttribute('aria-labelledby')).toBe('home-title');
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Wellness' }));
    expect(screen.getByRole('dialog', { name: 'sheet wellness' })).toBeTruthy();
    expect(services.analytics.track).toHaveBeenCalledWith('wellness_setting_view', {
      frequency: 'balanced',
      wellness_status: 'Off',
    });
    expect(log).toContain('setting_view');
  });

  it('signs out from a sheet: completion first while eligible, then no welcome again', async () => {
    bridge.handle('get_settings', () => settings({ onboardingEligible: true }));
    bridge.handle('complete_onboarding', () => ({
      accountUid: 'u1',
      settings: settings({ onboardingEligible: false }),
      userPetCache: null,
    }));
    const { services, session } = servicesFor('u1', []);
    let signOut: (() => Promise<void>) | null = null;
    const sheet = (props: ShellSheetProps) => {
      signOut = props.onSignOut;
      return null;
    };
    await mount({ ...services, sheets: { settings: sheet } });
    // A signed-in account without a pet sees the welcome; the sheets wait behind it.
    fireEvent.ended(document.querySelector('video') as HTMLVideoElement);
    fireEvent.click(screen.getByRole('button', { name: 'SAY HELLO!' }));
    await act(() => bridge.settle());
    expect(screen.getByRole('heading', { name: "Who's joining you today?" })).toBeTruthy();

    const order: string[] = [];
    (session.signOutAccount as ReturnType<typeof vi.fn>).mockImplementation(async () => {
      order.push(`sign-out after ${bridge.callsTo('complete_onboarding').length} completion`);
    });
    fireEvent.click(screen.getByRole('button', { name: 'General settings', hidden: true }));
    await act(async () => {
      await (signOut as unknown as () => Promise<void>)();
    });
    expect(order).toEqual(['sign-out after 1 completion']);
    // Signing out keeps the automatic welcome and onboarding off for the page's life.
    expect(screen.queryByRole('button', { name: 'SAY HELLO!' })).toBeNull();
    expect(document.querySelector('video')).toBeNull();
  });

  it('opens the path choice from the home with a way back, recording the add', async () => {
    bridge.handle('get_settings', () => settings({ pets: [{ id: 'p1', name: 'Mochi' }] }));
    const { services } = servicesFor('u1', [{ serverId: 's1', name: 'Mochi' }]);
    await mount(services);

    fireEvent.click(screen.getByRole('button', { name: 'Add a pet' }));
    await act(() => bridge.settle());
    expect(services.analytics.track).toHaveBeenCalledWith('pet_add_start');
    expect(document.querySelector('[data-current-page]')?.getAttribute('data-current-page')).toBe(
      'adoption',
    );
    const invite = screen.getByRole('region', { name: 'Invite my pet' });
    fireEvent.click(within(invite).getByRole('button', { name: 'Continue' }));
    expect(services.analytics.track).toHaveBeenCalledWith('invite_select', {
      entry: 'homepage',
    });
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(document.querySelector('[data-current-page]')?.getAttribute('data-current-page')).toBe(
      'home',
    );
  });

  it('sweeps an account once its pet cache is loaded, until the account or the window goes', async () => {
    bridge.handle('get_settings', () => settings({ pets: [{ id: 'p1', name: 'Mochi' }] }));
    const loads = bridge.hold('get_user_pet_cache');
    const cacheOf = (accountUid: string | null) => ({
      accountUid,
      settings: settings({ pets: [{ id: 'p1', name: 'Mochi' }] }),
      userPetCache:
        accountUid === null ? null : { userPets: [], userPetOverrides: {}, activePetId: null },
    });
    bridge.handle('set_user_pets', ({ uid }) => cacheOf(uid as string));
    bridge.handle('clear_active_user_pet_cache', () => cacheOf(null));
    const { services } = servicesFor('u1', [{ serverId: 's1', name: 'Mochi' }]);
    let session = sessionFor('u1');
    const sweeps: { uid: string | null; stop: ReturnType<typeof vi.fn> }[] = [];
    const withSweeps: Partial<MainShellServices> = {
      ...services,
      useSession: () => session,
      startGenerationSweep: (deps: SweepDeps) => {
        const sweep = { uid: deps.accountUid(), stop: vi.fn() };
        sweeps.push(sweep);
        return { requestPet: vi.fn(), stop: sweep.stop };
      },
    };
    const view = await mount(withSweeps);
    const switchTo = async (uid: string | null) => {
      session = sessionFor(uid);
      view.rerender(<MainShell services={withSweeps} />);
      await act(() => bridge.settle());
    };

    // Not before the account's cache has been loaded and its list written.
    expect(sweeps).toEqual([]);
    loads.answer(cacheOf('u1'));
    await act(() => bridge.settle());
    expect(bridge.callsTo('set_user_pets').map((args) => args.uid)).toEqual(['u1']);
    expect(sweeps.map((sweep) => sweep.uid)).toEqual(['u1']);

    await switchTo('u2');
    expect(sweeps[0].stop).toHaveBeenCalledOnce();
    expect(sweeps).toHaveLength(1);
    loads.answer(cacheOf('u2'));
    await act(() => bridge.settle());
    expect(sweeps.map((sweep) => sweep.uid)).toEqual(['u1', 'u2']);

    // Nobody signed in: the account cache is dropped and nothing is swept.
    await switchTo(null);
    expect(sweeps[1].stop).toHaveBeenCalledOnce();
    expect(bridge.callsTo('clear_active_user_pet_cache')).toHaveLength(1);
    expect(sweeps).toHaveLength(2);

    await switchTo('u3');
    loads.answer(cacheOf('u3'));
    await act(() => bridge.settle());
    expect(sweeps.map((sweep) => sweep.uid)).toEqual(['u1', 'u2', 'u3']);
    view.unmount();
    expect(sweeps[2].stop).toHaveBeenCalledOnce();
  });
});
