// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';

import type { AuthSessionController } from '../../frame/auth/authSessionController';
import { bridgedSession } from '../../frame/auth/testing/bridgedSession';
import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import { CONFIG_CHANGED_EVENT, CONFIG_REQUEST_EVENT } from '../../pet-assets/resource-config';
import { absentPageServices } from '../../frame/bootstrap/pageServices';
import type { RendererLifecycleDiagnostic } from '../../frame/bootstrap/rendererDiagnosticRecord';
import {
  DIAGNOSTIC_EVENT as RENDERER_DIAGNOSTIC_EVENT,
  installRendererLifecycleDiagnostics,
} from '../../frame/bootstrap/rendererDiagnostics';
import { asset, manifest, RELEASE_A, resourceConfig } from '../../pet-assets/testing/fixtures';
import { windowLocale } from '../../frame/i18n';
import { placeholderAssetStateId, videoAssetStateId } from './assetStateId';
import {
  FINISH_GEOMETRY_COMMAND,
  GEOMETRY_LEASE_TIMEOUT_MS,
  GEOMETRY_SNAPSHOT_RELEASE_EVENT,
  LEASE_ACTIVE_COMMAND,
  STAGE_EVIDENCE_COMMAND,
} from './geometryRelease';
import PetView from './PetView';
import { petWellnessRun } from './wellness/usePetWellnessRun';
import { RENDERER_READY_COMMAND } from './rendererReadiness';
import { SHORTCUT_REQUESTED_EVENT } from './requestAsk';
import { BUBBLE_VISIBILITY_REQUEST } from '../../ask/presentation/bubbleEvents';
import { BUBBLE_NOTIFICATION } from './ask/usePetAskRelay';
import {
  BEGIN_DRAG_COMMAND,
  CANCEL_DRAG_COMMAND,
  DOUBLE_CLICK_INTERVAL_COMMAND,
  DRAG_DISTANCE_COMMAND,
  MOVE_WINDOW_COMMAND,
} from './usePetInteraction';

const SETTINGS_CHANGED = 'settings://changed';
const SESSION_CHANGED = 'auth://session-changed';
const UID = 'uid-1';

const MOCHI: readonly object[] = [{ id: 'mochi', name: 'Mochi' }];

interface UserPetCache {
  userPets: object[];
  userPetOverrides: Record<string, object>;
  activePetId: string | null;
}

const NO_ACCOUNT_PETS: UserPetCache = { userPets: [], userPetOverrides: {}, activePetId: null };

function settings(activePetId: string, pets: readonly object[] = MOCHI) {
  return { activePetId, pets, locale: 'en', petScale: 0.5 };
}

// A change for the signed-in account; a cached active pet is one of the account's pets.
function change(
  activePetId: string,
  cachedActivePetId: string | null = null,
  pets: readonly object[] = MOCHI,
  userPetOverrides: Record<string, object> = {},
) {
  const userPets = cachedActivePetId === null ? [] : [{ serverId: cachedActivePetId }];
  return {
    accountUid: UID,
    settings: settings(activePetId, pets),
    userPetCache: { userPets, userPetOverrides, activePetId: cachedActivePetId },
  };
}

// The session of a bridged window, as the page starts it, hearing from the main window.
function listenerSession(): AuthSessionController {
  return bridgedSession('pet');
}

function sessionOf(uid: string | null) {
  return {
    session: uid === null ? null : { uid, displayName: null, email: null, photoUrl: null },
    version: 1,
  };
}

describe('pet view', () => {
  let bridge: FakeBridge;
  let manifestFetch: ReturnType<typeof vi.fn<(url: string) => Promise<Response>>>;

  beforeEach(() => {
    vi.useFakeTimers();
    bridge = createFakeBridge({ label: 'pet' });
    bridge.handle('set_pet_hint_input_regions', () => null);
    bridge.handle('set_pet_input_ready', () => null);
    bridge.handle(RENDERER_READY_COMMAND, () => 'applied');
    bridge.handle('plugin:app|version', () => '1.0.0');
    bridge.handle('get_pet_move_in_target', () => null);
    // The playback manifest is not served unless a test says otherwise.
    manifestFetch = vi.fn(async (_url: string) => new Response(null, { status: 503 }));
    vi.stubGlobal('fetch', manifestFetch);
  });
  afterEach(() => {
    cleanup();
    window.localStorage.clear();
    vi.unstubAllGlobals();
    bridge.uninstall();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  async function settle(): Promise<void> {
    await act(() => bridge.settle());
  }

  // Lets the two animation frames pass after which a committed drawing counts as presented.
  async function framesPass(): Promise<void> {
    await act(() => vi.advanceTimersByTimeAsync(50));
    await settle();
  }

  // The page renders its view in strict mode, so each effect runs twice here as well. The main
  // window tells the page who is signed in; the account's cache answers its load.
  async function mount(
    activePetId: string,
    pets: readonly object[] = MOCHI,
    { uid = UID as string | null, cache = NO_ACCOUNT_PETS } = {},
  ) {
    bridge.handle('get_settings', () => settings(activePetId, pets));
    bridge.handle('get_user_pet_cache', (args) => ({
      accountUid: args.uid,
      settings: settings(activePetId, pets),
      userPetCache: cache,
    }));
    bridge.handle('clear_active_user_pet_cache', () => ({
      accountUid: null,
      settings: settings(activePetId, pets),
      userPetCache: null,
    }));
    const view = render(
      <StrictMode>
        <PetView session={listenerSession()} />
      </StrictMode>,
    );
    await settle();
    act(() => bridge.deliver(SESSION_CHANGED, sessionOf(uid), 'main'));
    await settle();
    return view;
  }

  const steps = () =>
    bridge
      .callsTo(RENDERER_READY_COMMAND)
      .map(({ petId, generation, stage, ready, preservePresentedFrame, assetStateId }) => ({
        petId,
        generation,
        stage,
        ready,
        preserve: preservePresentedFrame,
        assetStateId,
      }));

  it('reports the first drawing of the active pet: target, decoded, then presented', async () => {
    await mount('mochi');
    const mochi = { petId: 'mochi', assetStateId: placeholderAssetStateId('mochi') };
    expect(steps()).toEqual([
      { ...mochi, generation: 1, stage: 'target', ready: false, preserve: false },
      { ...mochi, generation: 1, stage: 'decoded', ready: false, preserve: false },
    ]);

    await act(() => vi.advanceTimersToNextFrame());
    await settle();
    expect(steps()).toHaveLength(2);
    await act(() => vi.advanceTimersToNextFrame());
    await settle();
    expect(steps().slice(2)).toEqual([
      { ...mochi, generation: 1, stage: 'presented', ready: true, preserve: false },
    ]);
  });

  it('marks the body with the pet route while mounted', async () => {
    const view = await mount('mochi');
    expect(document.body.dataset.appRoute).toBe('pet');
    view.unmount();
    expect(document.body.dataset.appRoute).toBeUndefined();
  });

  describe("the signed-in account's pets", () => {
    const REX = {
      serverId: 'srv-rex',
      name: 'Rex',
      species: 'dog',
      source: 'adopted',
      companionId: 'companion-7',
      generationStatus: 'ready',
    };
    const REX_IDLE = '/pets/srv-rex/keyed-videos/05-idle-sphinx-blink.mov';
    const adopted = (overrides: Record<string, object> = {}) => ({
      userPets: [REX],
      userPetOverrides: overrides,
      activePetId: 'srv-rex',
    });

    it("draws the account's active companion as a dog until its video is published", async () => {
      const view = await mount('', [], { cache: adopted() });
      expect(bridge.callsTo('get_user_pet_cache')).toEqual([{ uid: UID }]);
      await framesPass();
      const drawn = view.container.querySelector('svg[data-pet-media="placeholder"]');
      expect(drawn?.getAttribute('data-species')).toBe('dog');
      expect(steps().map(({ petId, stage }) => `${petId} ${stage}`)).toEqual([
        'srv-rex target',
        'srv-rex decoded',
        'srv-rex presented',
      ]);

      const published = adopted({ 'srv-rex': { generatedVideoPaths: [REX_IDLE] } });
      act(() =>
        bridge.deliver(SETTINGS_CHANGED, {
          accountUid: UID,
          settings: settings('', []),
          userPetCache: published,
        }),
      );
      await settle();
      const video = view.container.querySelector('video[data-pet-media="video"]');
      expect(video?.getAttribute('src')).toBe(`asset://localhost/${encodeURIComponent(REX_IDLE)}`);
    });

    it('drops the account cache when nobody is signed in', async () => {
      await mount('mochi', MOCHI, { uid: null });
      expect(bridge.callsTo('get_user_pet_cache')).toEqual([]);
      expect(bridge.callsTo('clear_active_user_pet_cache')).toEqual([{}]);
      act(() => bridge.deliver(SETTINGS_CHANGED, change('mochi', 'srv-1')));
      await settle();
      await framesPass();
      expect(new Set(steps().map(({ petId }) => petId))).toEqual(new Set(['mochi']));
    });
  });

  it('clears the hint regions, then reports input ready, once each', async () => {
    await mount('mochi');
    expect(bridge.callsTo('set_pet_hint_input_regions')).toEqual([{ regions: [] }]);
    expect(bridge.callsTo('set_pet_input_ready')).toEqual([{ ready: true }]);
    expect(bridge.listenerCount(SETTINGS_CHANGED)).toBe(1);
    const names = bridge.calls.map(({ name }) => name);
    expect(names.indexOf('set_pet_hint_input_regions')).toBeLessThan(
      names.indexOf('set_pet_input_ready'),
    );
  });

  it('holds the wellness run while mounted, its clip layer hidden until a run takes the stage', async () => {
    const view = await mount('mochi');
    await framesPass();
    expect(petWellnessRun()?.current().phase).toBe('idle');
    const layer = view.container.querySelector('.pet-experience');
    expect(layer?.getAttribute('data-showing')).toBe('false');
    expect(view.container.querySelector('.pet-stage')?.hasAttribute('data-hidden')).toBe(false);
    view.unmount();
    expect(petWellnessRun()).toBeNull();
  });

  it('follows a settings change to another pet with a new attempt and a new drawing', async () => {
    await mount('mochi');
    await framesPass();
    const before = screen.getByRole('button', { name: 'Open Ask' });

    act(() => bridge.deliver(SETTINGS_CHANGED, change('mochi', 'srv-1')));
    await settle();
    expect(screen.getByRole('button', { name: 'Open Ask' })).not.toBe(before);
    expect(steps().slice(3)).toEqual([
      {
        petId: 'srv-1',
        assetStateId: placeholderAssetStateId('srv-1'),
        generation: 2,
        stage: 'target',
        ready: false,
        preserve: false,
      },
      expect.objectContaining({ petId: 'srv-1', generation: 2, stage: 'decoded' }),
    ]);
    await framesPass();
    expect(steps().at(-1)).toMatchObject({ petId: 'srv-1', generation: 2, stage: 'presented' });
  });

  it('prefers a settings change that arrives while the settings are read', async () => {
    const pets = [...MOCHI, { id: 'kuro', name: 'Kuro' }];
    bridge.handle('get_user_pet_cache', (args) => ({
      accountUid: args.uid,
      settings: settings('kuro', pets),
      userPetCache: NO_ACCOUNT_PETS,
    }));
    const read = bridge.hold('get_settings');
    render(
      <StrictMode>
        <PetView session={listenerSession()} />
      </StrictMode>,
    );
    await settle();
    act(() => bridge.deliver(SESSION_CHANGED, sessionOf(UID), 'main'));
    act(() => bridge.deliver(SETTINGS_CHANGED, change('kuro', null, pets)));
    read.answer(settings('mochi', pets));
    await settle();
    await framesPass();
    expect(steps().map(({ petId }) => petId)).toEqual(['kuro', 'kuro', 'kuro']);
  });

  it('draws and reports nothing when no pet is active', async () => {
    await mount('', []);
    await framesPass();
    await act(() => vi.advanceTimersByTimeAsync(10_000));

    expect(screen.queryByRole('button')).toBeNull();
    expect(bridge.callsTo(RENDERER_READY_COMMAND)).toEqual([]);
    expect(bridge.callsTo('set_pet_input_ready')).toEqual([{ ready: true }]);
  });

  it('drops a settings change it cannot read, and one of another account', async () => {
    const pets = [...MOCHI, { id: 'kuro', name: 'Kuro' }];
    await mount('mochi', pets);
    act(() => bridge.deliver(SETTINGS_CHANGED, { settings: settings('kuro', pets) }));
    act(() =>
      bridge.deliver(SETTINGS_CHANGED, { ...change('kuro', null, pets), accountUid: 'uid-2' }),
    );
    await settle();
    await framesPass();
    expect(steps().map(({ petId }) => petId)).toEqual(['mochi', 'mochi', 'mochi']);
  });

  it.each([
    // Assistive technology clicks without a pointer; pointer clicks are the drag gesture's.
    ['a click without a pointer', 1, (pet: Element) => fireEvent.click(pet)],
    ['Enter', 1, (pet: Element) => fireEvent.keyDown(pet, { key: 'Enter' })],
    ['Space', 1, (pet: Element) => fireEvent.keyDown(pet, { key: ' ' })],
    ['a held Enter', 0, (pet: Element) => fireEvent.keyDown(pet, { key: 'Enter', repeat: true })],
    ['another key', 0, (pet: Element) => fireEvent.keyDown(pet, { key: 'a' })],
  ])('%s on the pet asks for Ask %d time(s)', async (_case, times, interact) => {
    await mount('mochi');
    interact(screen.getByRole('button', { name: 'Open Ask' }));
    await settle();
    expect(bridge.emitted.filter(({ event }) => event === SHORTCUT_REQUESTED_EVENT)).toEqual(
      Array(times).fill({
        event: SHORTCUT_REQUESTED_EVENT,
        payload: { method: 'Click pet' },
        target: 'main',
      }),
    );
  });

  it('shows a reply notification from the main window as a bubble until Ask shows, and opening it asks for Ask', async () => {
    await mount('mochi');
    expect(bridge.emitted.filter(({ event }) => event === BUBBLE_VISIBILITY_REQUEST)).toEqual([
      { event: BUBBLE_VISIBILITY_REQUEST, payload: null, target: 'main' },
    ]);
    const notice = { accountUid: 'uid-1', turnId: 'turn-1' };
    // From anyone but the main window, nothing shows.
    act(() => bridge.deliver(BUBBLE_NOTIFICATION, notice, 'ask'));
    expect(screen.queryByRole('button', { name: 'Open the reply in Ask' })).toBeNull();
    act(() => bridge.deliver(BUBBLE_NOTIFICATION, notice, 'main'));
    fireEvent.click(screen.getByRole('button', { name: 'Open the reply in Ask' }));
    await settle();
    expect(bridge.emitted.filter(({ event }) => event === SHORTCUT_REQUESTED_EVENT)).toEqual([
      { event: SHORTCUT_REQUESTED_EVENT, payload: { method: 'new_reply_notification' }, target: 'main' },
    ]);
    expect(screen.queryByRole('button', { name: 'Open the reply in Ask' })).toBeNull();

    act(() => bridge.deliver(BUBBLE_NOTIFICATION, notice, 'main'));
    act(() => bridge.deliver('ask://presented', { presentationId: 2, version: 1 }, 'native'));
    expect(screen.queryByRole('button', { name: 'Open the reply in Ask' })).toBeNull();
  });

  describe('pressing the pet', () => {
    const asks = () => bridge.emitted.filter(({ event }) => event === SHORTCUT_REQUESTED_EVENT);
    let captured: number[];

    beforeEach(() => {
      captured = [];
      // The engine keeps a captured pointer's events on the pet as it leaves the window.
      Element.prototype.setPointerCapture = function capture(pointerId: number) {
        captured.push(pointerId);
      };
      onTestFinished(() => {
        delete (Element.prototype as Partial<Element>).setPointerCapture;
      });
      bridge.handle(DRAG_DISTANCE_COMMAND, () => 14);
      bridge.handle(BEGIN_DRAG_COMMAND, () => null);
      bridge.handle(MOVE_WINDOW_COMMAND, () => null);
    });

    // A press at (100, 100) through `path`, with the native side's answers, then the release
    // where it ended and the click the engine sends after a release over the pet.
    async function drag(pet: Element, path: readonly number[]) {
      const at = (x: number) => ({
        pointerId: 7,
        button: 0,
        isPrimary: true,
        screenX: x,
        screenY: 100,
      });
      fireEvent.pointerDown(pet, at(100));
      for (const x of path) {
        fireEvent.pointerMove(pet, at(x));
      }
      await settle();
      fireEvent.pointerUp(pet, at(path.at(-1) ?? 100));
      fireEvent.click(pet, { detail: 1 });
      await settle();
    }

    it("asks for Ask on a double click, each press moving less than the desktop's distance", async () => {
      await mount('mochi');
      const pet = screen.getByRole('button', { name: 'Open Ask' });
      await drag(pet, [112, 106]);
      // A single click sends nothing: the pet asks on the second click.
      expect(asks()).toEqual([]);
      await drag(pet, [104]);
      expect(asks()).toEqual([
        { event: SHORTCUT_REQUESTED_EVENT, payload: { method: 'Click pet' }, target: 'main' },
      ]);
      expect(bridge.callsTo(BEGIN_DRAG_COMMAND)).toEqual([]);
      expect(captured).toEqual([7, 7]);
    });

    // Each gap is on the other side of the interval used before the desktop answers.
    it.each([
      ['joins two clicks within a slow desktop setting', 900, 700, 1],
      ['keeps apart two clicks beyond a quick desktop setting', 250, 400, 0],
    ])("%s: the desktop's double-click interval decides", async (_, interval, gap, count) => {
      bridge.handle(DOUBLE_CLICK_INTERVAL_COMMAND, () => interval);
      let now = 1_000;
      vi.spyOn(performance, 'now').mockImplementation(() => now);
      await mount('mochi');
      const pet = screen.getByRole('button', { name: 'Open Ask' });
      await drag(pet, [104]);
      now += gap;
      await drag(pet, [104]);
      expect(asks()).toHaveLength(count);
    });

    it('drags the pet window on a press that moved further, without asking for Ask', async () => {
      await mount('mochi');
      await drag(screen.getByRole('button', { name: 'Open Ask' }), [114, 160, 300]);
      expect(bridge.callsTo(BEGIN_DRAG_COMMAND)).toHaveLength(1);
      expect(bridge.callsTo(MOVE_WINDOW_COMMAND)).toHaveLength(1);
      expect(bridge.callsTo(CANCEL_DRAG_COMMAND)).toEqual([]);
      expect(asks()).toEqual([]);
    });

    it('gives the window back when the pet window cannot be moved', async () => {
      vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      bridge.fail(MOVE_WINDOW_COMMAND, 'the window cannot be dragged now');
      bridge.handle(CANCEL_DRAG_COMMAND, () => true);
      await mount('mochi');
      const pet = screen.getByRole('button', { name: 'Open Ask' });
      fireEvent.pointerDown(pet, { pointerId: 1, button: 0, isPrimary: true, screenX: 0 });
      fireEvent.pointerMove(pet, { pointerId: 1, button: 0, isPrimary: true, screenX: 40 });
      await settle();
      expect(bridge.callsTo(CANCEL_DRAG_COMMAND)).toHaveLength(1);
      expect(asks()).toEqual([]);
    });
  });

  it('does nothing for a click on the empty stage around the pet', async () => {
    const view = await mount('mochi');
    fireEvent.click(view.container.querySelector('.pet-stage')!);
    fireEvent.click(view.container.querySelector('[data-view="pet"]')!);
    await settle();
    // The window's own requests (its resource configuration, the update offer, Ask's
    // visibility) and reports (the wellness scheduler's) are no answer to the click.
    const ownRequests = [CONFIG_REQUEST_EVENT, 'app-update:request', BUBBLE_VISIBILITY_REQUEST, 'wellness://analytics'];
    expect(bridge.emitted.filter((emit) => !ownRequests.includes(emit.event))).toEqual([]);
  });

  it('opens the skill menu from its button and plays a pointer-watch skill with the cursor', async () => {
    bridge.handle('set_pet_skill_menu_open', () => 7);
    bridge.handle('finish_pet_skill_menu_resize_transition', () => null);
    bridge.handle('set_pet_skill_cursor', () => true);
    await mount('mochi');
    await framesPass();
    fireEvent.click(screen.getByRole('button', { name: 'Skills' }));
    await settle();
    const menu = screen.getByRole('menu', { name: 'Skills' });
    expect(menu.querySelectorAll('[role="menuitem"]')).toHaveLength(6);
    await framesPass();
    expect(bridge.callsTo('finish_pet_skill_menu_resize_transition')).toEqual([
      expect.objectContaining({ open: true, snapshotGeneration: 7 }),
    ]);

    fireEvent.click(screen.getByRole('menuitem', { name: 'Wand watch' }));
    await settle();
    expect(screen.queryByRole('menu')).toBeNull();
    expect(bridge.callsTo('set_pet_skill_menu_open').map((call) => call.open)).toEqual([
      true,
      false,
    ]);
    expect(bridge.callsTo('set_pet_skill_cursor').map((call) => call.kind)).toEqual(['wand']);
    expect(screen.queryByRole('button', { name: 'Skills' })).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(8000));
    await settle();
    expect(bridge.callsTo('set_pet_skill_cursor').map((call) => call.kind)).toEqual(['wand', null]);
  });

  describe('the update offer beside the pet and the skills', () => {
    const updateButton = () => document.querySelector('.pet-update-button');
    const menuCalls = () => bridge.callsTo('set_pet_skill_menu_open').map((call) => call.open);

    beforeEach(() => {
      bridge.handle('set_pet_skill_menu_open', () => 7);
      bridge.handle('finish_pet_skill_menu_resize_transition', () => null);
      bridge.handle('set_pet_skill_cursor', () => true);
      bridge.handle('plugin:window|is_visible', () => true);
    });

    async function offerUpdate() {
      act(() => bridge.deliver('app-update:state', { version: '3.1.2', kind: 'ready' }, 'main'));
      await settle();
    }

    it('steps aside while the skill menu is open and while a skill plays', async () => {
      await mount('mochi');
      await framesPass();
      await offerUpdate();
      expect(updateButton()?.textContent).toBe('Relaunch to update Go!');

      fireEvent.click(screen.getByRole('button', { name: 'Skills' }));
      await settle();
      expect(screen.getByRole('menu', { name: 'Skills' })).toBeTruthy();
      expect(updateButton()).toBeNull();
      fireEvent.click(screen.getByRole('button', { name: 'Close' }));
      await settle();
      expect(screen.queryByRole('menu')).toBeNull();
      expect(updateButton()).not.toBeNull();

      fireEvent.click(screen.getByRole('button', { name: 'Skills' }));
      await settle();
      fireEvent.click(screen.getByRole('menuitem', { name: 'Wand watch' }));
      await settle();
      expect(updateButton()).toBeNull();
      await act(() => vi.advanceTimersByTimeAsync(8000));
      await settle();
      expect(updateButton()).not.toBeNull();
      // The menu was opened and closed by the user each time; the offer closed nothing.
      expect(menuCalls()).toEqual([true, false, true, false]);
    });

    it('closes a menu that is open when the offer arrives, and takes its place', async () => {
      await mount('mochi');
      await framesPass();
      fireEvent.click(screen.getByRole('button', { name: 'Skills' }));
      await settle();
      expect(screen.getByRole('menu', { name: 'Skills' })).toBeTruthy();
      await offerUpdate();
      await settle();
      expect(menuCalls()).toEqual([true, false]);
      expect(screen.queryByRole('menu')).toBeNull();
      expect(updateButton()?.textContent).toBe('Relaunch to update Go!');
      expect(bridge.emitted.filter((emit) => emit.event === 'app-update:shown')).toHaveLength(1);
    });
  });

  it('settles a walk off with the native side when the page goes away, and reports it failed', async () => {
    bridge.handle('set_pet_skill_menu_open', () => 7);
    bridge.handle('finish_pet_skill_menu_resize_transition', () => null);
    bridge.handle('begin_pet_skill_away', () => null);
    bridge.handle('restore_pet_after_skill_away', () => true);
    await mount('mochi');
    await framesPass();
    fireEvent.click(screen.getByRole('button', { name: 'Skills' }));
    await settle();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Walk off' }));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await settle();
    expect(bridge.callsTo('begin_pet_skill_away')).toHaveLength(1);
    expect(bridge.callsTo('restore_pet_after_skill_away')).toEqual([]);

    act(() => void window.dispatchEvent(new Event('pagehide')));
    await settle();
    expect(bridge.callsTo('restore_pet_after_skill_away')).toEqual([
      { requestId: bridge.callsTo('begin_pet_skill_away')[0].requestId },
    ]);
    const interaction = bridge.emitted
      .filter((emit) => emit.event === 'skills://interaction-diagnostic' && emit.target === 'main')
      .map((emit) => emit.payload as { stage: string; reason: string | null });
    expect(interaction.map(({ stage, reason }) => [stage, reason])).toEqual([
      ['started', null],
      ['failed', 'The pet window closed during Skill playback.'],
    ]);
  });

  it.each([
    ['en', 'Open Ask'],
    ['ja', 'Ask を開く'],
    ['ko', 'Ask 열기'],
  ])('names the pet in %s', async (locale, label) => {
    onTestFinished(() => windowLocale.applyLocaleFromSettings({ locale: 'en' }));
    act(() => windowLocale.applyLocaleFromSettings({ locale }));
    await mount('mochi');
    expect(screen.getByRole('button', { name: label }).getAttribute('aria-label')).toBe(label);
  });

  it('keeps the stage a bottom-anchored square below the band as the window resizes', async () => {
    const { innerWidth, innerHeight } = window;
    onTestFinished(() => {
      Object.assign(window, { innerWidth, innerHeight });
    });
    const view = await mount('mochi');
    const stage = () => view.container.querySelector<HTMLElement>('.pet-stage')!.style;
    for (const [width, height, left, top, size] of [
      [300, 388, 0, 88, 300],
      [500, 288, 150, 88, 200],
    ]) {
      act(() => {
        Object.assign(window, { innerWidth: width, innerHeight: height });
        window.dispatchEvent(new Event('resize'));
      });
      expect([stage().left, stage().top, stage().width, stage().height]).toEqual([
        `${left}px`,
        `${top}px`,
        `${size}px`,
        `${size}px`,
      ]);
    }
  });

  it('keeps the compact stage when the window grows for the menu before the native answer', async () => {
    const { innerWidth, innerHeight } = window;
    onTestFinished(() => {
      Object.assign(window, { innerWidth, innerHeight });
    });
    const resize = (width: number, height: number) => {
      Object.assign(window, { innerWidth: width, innerHeight: height });
      window.dispatchEvent(new Event('resize'));
    };
    let answer: (generation: number) => void = () => undefined;
    bridge.handle('set_pet_skill_menu_open', () => new Promise<number>((resolve) => (answer = resolve)));
    bridge.handle('finish_pet_skill_menu_resize_transition', () => null);
    const view = await mount('mochi');
    act(() => resize(300, 388));
    const stage = () => {
      const style = view.container.querySelector<HTMLElement>('.pet-stage')!.style;
      return [style.left, style.top, style.width];
    };
    expect(stage()).toEqual(['0px', '88px', '300px']);
    await framesPass();
    fireEvent.click(screen.getByRole('button', { name: 'Skills' }));
    await settle();
    expect(bridge.callsTo('set_pet_skill_menu_open')).toHaveLength(1);
    // The native side grows the window up and to the left, then answers.
    act(() => resize(460, 548));
    expect(stage()).toEqual(['160px', '248px', '300px']);
    await act(async () => answer(7));
    await settle();
    expect(screen.getByRole('menu', { name: 'Skills' })).toBeTruthy();
    expect(stage()).toEqual(['160px', '248px', '300px']);
  });

  describe('geometry release', () => {
    const GEOMETRY_RELEASE = { generation: 4, traceId: 'native-geometry-resize-4' };
    let held: Set<number>;
    let stageShown: boolean;

    beforeEach(() => {
      held = new Set([4]);
      stageShown = true;
      bridge.handle(LEASE_ACTIVE_COMMAND, ({ generation }) => held.has(generation));
      bridge.handle(STAGE_EVIDENCE_COMMAND, () => ({
        captureSucceeded: stageShown,
        petWindowOnActiveSpace: true,
        stageHasTransparentContent: stageShown,
        stageHasVisiblePixels: stageShown,
        stageSampledPixelCount: stageShown ? 40_000 : 0,
        stageVisiblePixelCount: stageShown ? 9_000 : 0,
        supported: true,
      }));
      bridge.handle(FINISH_GEOMETRY_COMMAND, ({ snapshotGeneration }) => {
        held.delete(snapshotGeneration);
        return null;
      });
    });

    it('ends the lease once the pet was drawn again at the new window size', async () => {
      const { innerWidth, innerHeight } = window;
      onTestFinished(() => {
        Object.assign(window, { innerWidth, innerHeight });
      });
      await mount('mochi');
      await framesPass();
      expect(bridge.listenerCount(GEOMETRY_SNAPSHOT_RELEASE_EVENT)).toBe(1);

      // The size change reaches the page a frame after the release here.
      act(() => bridge.deliver(GEOMETRY_SNAPSHOT_RELEASE_EVENT, GEOMETRY_RELEASE));
      await settle();
      await act(() => vi.advanceTimersToNextFrame());
      act(() => {
        Object.assign(window, { innerWidth: 500, innerHeight: 288 });
        window.dispatchEvent(new Event('resize'));
      });
      await act(() => vi.advanceTimersToNextFrame());
      await settle();
      expect(bridge.callsTo(STAGE_EVIDENCE_COMMAND)).toEqual([]);

      await framesPass();
      expect(bridge.callsTo(FINISH_GEOMETRY_COMMAND)).toEqual([
        { traceId: 'native-geometry-resize-4', snapshotGeneration: 4 },
      ]);
      expect(bridge.callsTo(LEASE_ACTIVE_COMMAND)).toHaveLength(2);
    });

    it('stops asking for the evidence once the view is gone', async () => {
      stageShown = false;
      const view = await mount('mochi');
      await framesPass();
      act(() => bridge.deliver(GEOMETRY_SNAPSHOT_RELEASE_EVENT, GEOMETRY_RELEASE));
      await framesPass();
      expect(bridge.callsTo(STAGE_EVIDENCE_COMMAND).length).toBeGreaterThan(0);

      view.unmount();
      const asked = bridge.callsTo(STAGE_EVIDENCE_COMMAND).length;
      await act(() => vi.advanceTimersByTimeAsync(GEOMETRY_LEASE_TIMEOUT_MS));
      await settle();
      expect(bridge.callsTo(STAGE_EVIDENCE_COMMAND)).toHaveLength(asked);
      expect(bridge.callsTo(FINISH_GEOMETRY_COMMAND)).toEqual([]);
      expect(bridge.listenerCount(GEOMETRY_SNAPSHOT_RELEASE_EVENT)).toBe(0);
    });
  });

  it("follows the active pet's species and marks the stage with the accepted manifest's release", async () => {
    const dogManifest = manifest('dog');
    manifestFetch.mockImplementation(async (url: string) =>
      url.endsWith('/api/playback-manifest/dog')
        ? new Response(JSON.stringify(dogManifest), { status: 200, headers: { ETag: '"m1"' } })
        : new Response(null, { status: 503 }),
    );
    const view = await mount('mochi');
    const manifestUrls = () =>
      manifestFetch.mock.calls
        .map(([url]) => url.replace(/^.*\/api/, ''))
        .filter((url) => url.startsWith('/playback-manifest/'));
    expect(manifestUrls()).toEqual(['/playback-manifest/cat']);
    act(() =>
      bridge.deliver(SETTINGS_CHANGED, {
        ...change('mochi', 'srv-1'),
        userPetCache: {
          userPets: [{ serverId: 'srv-1', species: 'dog' }],
          userPetOverrides: {},
          activePetId: 'srv-1',
        },
      }),
    );
    await settle();
    await act(() => vi.advanceTimersByTimeAsync(0));
    const stage = view.container.querySelector<HTMLElement>('.pet-stage')!;
    expect(stage.dataset.playbackRelease).toBe(RELEASE_A);
  });
  describe('published idle video', () => {
    const IDLE = '05-idle-sphinx-blink';
    const LOCAL = `/pets/mochi/keyed-videos/${IDLE}.mov`;
    const LOCAL_V2 = `/pets/mochi/keyed-videos/v2/${IDLE}.mov`;
    const ACCOUNT = `/accounts/uid-1/pets/srv-1/keyed-videos/${IDLE}.mov`;
    const withVideos = (...paths: string[]) => [{ id: 'mochi', generatedVideoPaths: paths }];
    const mochiVideo = (path: string) => ({
      petId: 'mochi',
      assetStateId: videoAssetStateId('mochi', IDLE, path),
    });
    const placeholder = { petId: 'mochi', assetStateId: placeholderAssetStateId('mochi') };

    const video = () => document.querySelector<HTMLVideoElement>('video[data-pet-media="video"]');
    const placeholderShown = () =>
      document.querySelector('svg[data-pet-media="placeholder"]') !== null;
    const fire = async (element: HTMLVideoElement, event: string) => {
      act(() => {
        element.dispatchEvent(new Event(event));
      });
      await settle();
    };
    const targets = () =>
      steps()
        .filter(({ stage }) => stage === 'target')
        .map(({ petId, assetStateId, generation }) => ({ petId, assetStateId, generation }));

    it.each([
      ['no published video', withVideos('/pets/mochi/keyed-videos/18-tr-sphinx-to-sit.mov'), null],
      [
        'a published idle video',
        withVideos('/pets/mochi/keyed-videos/18-tr-sphinx-to-sit.mov', LOCAL),
        'asset://localhost/%2Fpets%2Fmochi%2Fkeyed-videos%2F05-idle-sphinx-blink.mov',
      ],
    ])('with %s the stage shows the matching drawing', async (_case, pets, src) => {
      await mount('mochi', pets);
      if (src === null) {
        expect(video()).toBeNull();
        expect(placeholderShown()).toBe(true);
        expect(targets()).toEqual([{ ...placeholder, generation: 1 }]);
        return;
      }
      const shown = video()!;
      expect(placeholderShown()).toBe(false);
      expect(shown.getAttribute('src')).toBe(src);
      expect(shown.dataset.slot).toBe(IDLE);
      expect(shown.closest('.pet-stage')).not.toBeNull();
      expect([shown.loop, shown.muted, shown.autoplay, shown.controls]).toEqual([
        true,
        true,
        true,
        false,
      ]);
      expect(shown.hasAttribute('playsinline')).toBe(true);
      expect(targets()).toEqual([{ ...mochiVideo(LOCAL), generation: 1 }]);
      expect(screen.getByRole('button', { name: 'Open Ask' })).toBe(shown);
    });

    describe('with frame callbacks', () => {
      let frameCallbacks: Map<number, () => void>;
      beforeEach(() => {
        frameCallbacks = new Map();
        let next = 0;
        const proto = HTMLVideoElement.prototype as unknown as Record<string, unknown>;
        proto.requestVideoFrameCallback = (callback: () => void) => {
          next += 1;
          frameCallbacks.set(next, callback);
          return next;
        };
        proto.cancelVideoFrameCallback = (handle: number) => frameCallbacks.delete(handle);
        onTestFinished(() => {
          delete proto.requestVideoFrameCallback;
          delete proto.cancelVideoFrameCallback;
        });
      });

      const frameSent = async () => {
        const pending = [...frameCallbacks.values()];
        frameCallbacks.clear();
        act(() => pending.forEach((callback) => callback()));
        await settle();
      };

      it('reports decoded on the first frame, presented once the engine sent one', async () => {
        await mount('mochi', withVideos(LOCAL));
        await framesPass();
        expect(steps().map(({ stage }) => stage)).toEqual(['target']);

        await fire(video()!, 'loadeddata');
        await framesPass();
        expect(steps().slice(1)).toEqual([
          { ...mochiVideo(LOCAL), generation: 1, stage: 'decoded', ready: false, preserve: false },
        ]);
        await fire(video()!, 'playing');
        await framesPass();
        expect(steps()).toHaveLength(2);

        await frameSent();
        expect(steps().slice(2)).toEqual([
          { ...mochiVideo(LOCAL), generation: 1, stage: 'presented', ready: true, preserve: false },
        ]);
      });

      it('waits for the first frame before a frame sent early counts as presented', async () => {
        await mount('mochi', withVideos(LOCAL));
        await frameSent();
        expect(steps().map(({ stage }) => stage)).toEqual(['target']);
        await fire(video()!, 'loadeddata');
        expect(steps().map(({ stage }) => stage)).toEqual(['target', 'decoded', 'presented']);
      });

      it('draws each new source afresh', async () => {
        await mount('mochi', withVideos(LOCAL));
        await fire(video()!, 'loadeddata');
        await frameSent();
        expect(steps()).toHaveLength(3);

        // Another file of the same pet, then an account pet with its own copy.
        const sources = [
          [change('mochi', null, withVideos(LOCAL_V2)), LOCAL_V2, mochiVideo(LOCAL_V2)],
          [
            change('mochi', 'srv-1', MOCHI, { 'srv-1': { generatedVideoPaths: [ACCOUNT] } }),
            ACCOUNT,
            { petId: 'srv-1', assetStateId: videoAssetStateId('srv-1', IDLE, ACCOUNT) },
          ],
        ] as const;
        for (const [payload, path, target] of sources) {
          const before = video();
          const reported = steps().length;
          act(() => bridge.deliver(SETTINGS_CHANGED, payload));
          await settle();
          await frameSent();
          const shown = video()!;
          expect(shown).not.toBe(before);
          expect(shown.getAttribute('src')).toBe(`asset://localhost/${encodeURIComponent(path)}`);
          // Nothing of the new source is drawn until its own first frame.
          expect(steps().slice(reported)).toEqual([
            expect.objectContaining({ ...target, stage: 'target' }),
          ]);
          await fire(shown, 'loadeddata');
          await frameSent();
          expect(steps().slice(reported).map(({ stage }) => stage)).toEqual([
            'target',
            'decoded',
            'presented',
          ]);
        }
        expect(targets().map(({ generation }) => generation)).toEqual([1, 2, 3]);
      });
    });

    it('reports presented two frames after playback started without frame callbacks', async () => {
      await mount('mochi', withVideos(LOCAL));
      await fire(video()!, 'loadeddata');
      await framesPass();
      expect(steps().map(({ stage }) => stage)).toEqual(['target', 'decoded']);

      await fire(video()!, 'playing');
      await act(() => vi.advanceTimersToNextFrame());
      await settle();
      expect(steps()).toHaveLength(2);
      await act(() => vi.advanceTimersToNextFrame());
      await settle();
      expect(steps().slice(2)).toEqual([
        { ...mochiVideo(LOCAL), generation: 1, stage: 'presented', ready: true, preserve: false },
      ]);
    });

    it('falls back to the placeholder when the video cannot load, and reports it', async () => {
      await mount('mochi', withVideos(LOCAL));
      await fire(video()!, 'error');
      expect(video()).toBeNull();
      expect(placeholderShown()).toBe(true);
      await framesPass();
      expect(steps()).toEqual([
        { ...mochiVideo(LOCAL), generation: 1, stage: 'target', ready: false, preserve: false },
        { ...placeholder, generation: 2, stage: 'target', ready: false, preserve: false },
        { ...placeholder, generation: 2, stage: 'decoded', ready: false, preserve: false },
        { ...placeholder, generation: 2, stage: 'presented', ready: true, preserve: false },
      ]);

      // The same file again is not retried; another one is.
      act(() => bridge.deliver(SETTINGS_CHANGED, change('mochi', null, withVideos(LOCAL))));
      await settle();
      expect(video()).toBeNull();
      act(() => bridge.deliver(SETTINGS_CHANGED, change('mochi', null, withVideos(LOCAL_V2))));
      await settle();
      expect(video()?.getAttribute('src')).toBe(
        `asset://localhost/${encodeURIComponent(LOCAL_V2)}`,
      );
    });
  });

  describe('media revisions', () => {
    const IDLE_PATH = '/pets/mochi/keyed-videos/05-idle-sphinx-blink.mov';
    const published = (revision: number, accountUid: string | null = UID) => ({
      accountUid,
      kind: 'transition_video',
      operationId: `op-${revision}`,
      petId: 'mochi',
      revision,
    });
    const source = () =>
      document.querySelector('video[data-pet-media="video"]')?.getAttribute('src') ?? null;

    it("carries the active pet's latest video publication and changes with it", async () => {
      bridge.handle('get_pet_asset_cache_revisions', () => []);
      await mount('mochi', [{ id: 'mochi', generatedVideoPaths: [IDLE_PATH] }]);
      const plain = `asset://localhost/${encodeURIComponent(IDLE_PATH)}`;
      expect(source()).toBe(plain);

      act(() => bridge.deliver('pet-assets://cache-updated', published(2)));
      await settle();
      expect(source()).toBe(`${plain}?pet_asset_revision=2`);

      // Another account's publication and an older one change nothing.
      act(() => bridge.deliver('pet-assets://cache-updated', published(5, 'uid-2')));
      act(() => bridge.deliver('pet-assets://cache-updated', published(1)));
      await settle();
      expect(source()).toBe(`${plain}?pet_asset_revision=2`);

      act(() => bridge.deliver('pet-assets://cache-updated', published(3)));
      await settle();
      expect(source()).toBe(`${plain}?pet_asset_revision=3`);
    });
  });

  describe("the species' resource configuration", () => {
    const path = (slot: string) => `/pets/mochi/keyed-videos/${slot}.mov`;
    const BOTH = [
      {
        id: 'mochi',
        generatedVideoPaths: [path('05-idle-sphinx-blink'), path('08-idle-loaf-content')],
      },
    ];
    const requests = () => bridge.emitted.filter((emit) => emit.event === CONFIG_REQUEST_EVENT);
    const slot = () =>
      document.querySelector<HTMLVideoElement>('video[data-pet-media="video"]')?.dataset.slot;
    // A configuration whose display needs the loaf video, not the built-in stage-one one.
    const loafFirst = resourceConfig('cat', {
      daily: [
        asset('transition_video', '05-idle-sphinx-blink'),
        asset('transition_video', '08-idle-loaf-content', { requiredFor: ['pet.display'] }),
      ],
    });

    it('is asked of the main window until it arrives, and names the videos the stage plays', async () => {
      await mount('mochi', BOTH);
      expect(requests()).toEqual([
        { event: CONFIG_REQUEST_EVENT, target: 'main', payload: { species: 'cat' } },
      ]);
      expect(slot()).toBe('05-idle-sphinx-blink');
      await act(() => vi.advanceTimersByTimeAsync(1_000));
      expect(requests()).toHaveLength(2);

      act(() => bridge.deliver(CONFIG_CHANGED_EVENT, resourceConfig('dog'), 'main'));
      await settle();
      expect(slot()).toBe('05-idle-sphinx-blink');
      act(() => bridge.deliver(CONFIG_CHANGED_EVENT, loafFirst, 'main'));
      await settle();
      expect(slot()).toBe('08-idle-loaf-content');
      await act(() => vi.advanceTimersByTimeAsync(5_000));
      expect(requests()).toHaveLength(2);
    });

    it('starts from the stored configuration and stops asking when the view goes', async () => {
      window.localStorage.setItem(
        'corvel.active-resource-config.v1',
        JSON.stringify({
          cat: { checkedAt: '2026-12-01T08:00:00.000Z', config: loafFirst, etag: '"e1"' },
        }),
      );
      const view = await mount('mochi', BOTH);
      expect(slot()).toBe('08-idle-loaf-content');
      view.unmount();
      const asked = requests().length;
      await act(() => vi.advanceTimersByTimeAsync(10_000));
      expect(requests()).toHaveLength(asked);
    });
  });

  describe('renderer lifecycle diagnostics', () => {
    let installed: ReturnType<typeof installRendererLifecycleDiagnostics> | null = null;
    afterEach(() => {
      installed?.dispose();
      installed = null;
    });
    const reports = () =>
      [
        ...new Map(
          bridge.emitted
            .filter((emit) => emit.event === RENDERER_DIAGNOSTIC_EVENT)
            .map((emit) => emit.payload as RendererLifecycleDiagnostic)
            .map((record) => [record.event_id, record]),
        ).values(),
      ].map((record) => ({
        signal: record.signal,
        reason: record.reason_code,
        pet: record.pet_id,
        count: record.pet_count,
        account: record.producer_account_uid,
      }));
    const records = () =>
      bridge.emitted
        .filter((emit) => emit.event === RENDERER_DIAGNOSTIC_EVENT)
        .map((emit) => emit.payload as RendererLifecycleDiagnostic);

    it.each([
      ['names the move-in gate while the presentation holds the active pet', 'mochi', 'move_in_gate', true],
      ['leaves the move-in gate out while it holds another pet', 'kuro', 'owner_unmounted_unknown', false],
    ])("%s, and the drawing's display attempt", async (_name, movingIn, reason, suppressed) => {
      installed = installRendererLifecycleDiagnostics('pet', {
        services: { ...absentPageServices, buildId: () => 'build-1' },
        window,
        document,
      });
      const view = await mount('mochi');
      act(() => bridge.deliver('pet-window://move-in-presentation', { petId: movingIn, requestId: 7 }));
      await settle();
      view.unmount();
      await settle();
      const unmounted = records().find((record) => record.signal === 'renderer_unmounted');
      expect(unmounted).toMatchObject({ reason_code: reason, move_in_suppressed: suppressed, pet_id: 'mochi' });
      expect(unmounted?.display_attempt_id).toMatch(/^[0-9a-f-]{36}$/);
    });

    it('reports an unmount when the pet list empties and a remount when a pet returns', async () => {
      installed = installRendererLifecycleDiagnostics('pet', {
        services: { ...absentPageServices, buildId: () => 'build-1' },
        window,
        document,
      });
      await mount('mochi');
      // Strict mode's second run of the same mount is no unmount.
      expect(reports()).toEqual([]);

      act(() => bridge.deliver(SETTINGS_CHANGED, change('', null, [])));
      await settle();
      expect(document.querySelector('.pet-stage')).toBeNull();
      expect(reports()).toEqual([
        {
          signal: 'renderer_unmounted',
          reason: 'pet_list_empty',
          pet: 'mochi',
          count: 0,
          account: UID,
        },
      ]);

      act(() => bridge.deliver(SETTINGS_CHANGED, change('mochi')));
      await settle();
      expect(reports().slice(1)).toEqual([
        {
          signal: 'renderer_remounted',
          reason: 'renderer_recreated',
          pet: 'mochi',
          count: 1,
          account: UID,
        },
      ]);
    });
  });
});
