// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { featureKeys } from '../../frame/storage';
import type { TutorialSnapshot } from '../../views/assistant-tutorial/snapshot';
import { tutorialSnapshot } from '../../views/assistant-tutorial/snapshotFixture';
import {
  PRELUDE_TEXTS,
  PreludeController,
  type PreludeDeps,
  type PreludeFacts,
  preludeKey,
} from './preludeController';
import type { StartOutcome } from './startTutorial';

const MEDIA = {
  petId: 'mochi',
  generatedImagePaths: [
    '/d/05-sit-front.png',
    '/d/13-skill-dialog-peek-front.png',
    '/d/14-skill-dialog-peek-down-left.png',
  ],
  generatedVideoPaths: [
    '/d/09-idle-sit-eat-bowl.mov',
    '/d/42-skill-dialog-peek-front-blink.mov',
    '/d/43-skill-dialog-peek-down-left-blink.mov',
  ],
};
const MOCHI = { id: 'mochi', name: 'Mochi', pronoun: 'she' as const };
const KURO = { id: 'kuro', name: 'Kuro', pronoun: 'he' as const };
const SIGNED_IN: PreludeFacts = {
  enabled: true,
  accountId: 'account-1',
  activePet: MOCHI,
  pets: [MOCHI, KURO],
  assistantAvailable: true,
};

interface Options {
  shown?: boolean;
  gmailConnected?: boolean;
  granted?: boolean;
  media?: typeof MEDIA | null;
  // Per pet: its cached media (null: none on disk); pets not named get `media`.
  mediaOf?: Record<string, typeof MEDIA | null>;
  switchFails?: boolean;
  start?: () => Promise<StartOutcome>;
}

function harness(options: Options = {}) {
  const tracked: [string, Record<string, unknown> | undefined][] = [];
  let pushRun: (run: TutorialSnapshot) => void = () => undefined;
  const invoke = vi.fn(async (command: string, _args?: Record<string, unknown>) => {
    switch (command) {
      case 'get_pet_cached_skill_assets': {
        const petId = String(_args?.petId);
        if (options.mediaOf !== undefined && petId in options.mediaOf) {
          const own = options.mediaOf[petId];
          return own === null ? { petId, generatedImagePaths: [], generatedVideoPaths: [] } : own;
        }
        if (options.media === null) {
          throw new Error('Invalid pet id: mochi');
        }
        return options.media ?? MEDIA;
      }
      case 'has_shown_assistant_tutorial':
        return options.shown ?? false;
      default:
        return true;
    }
  });
  const start = vi.fn(
    options.start ?? (async (): Promise<StartOutcome> => ({
      started: true,
      snapshot: tutorialSnapshot('preparing'),
    })),
  );
  const check = vi.fn(async () => options.granted ?? false);
  const deps: PreludeDeps = {
    invoke,
    gmailConnected: async () => options.gmailConnected ?? false,
    connectGmail: async () => undefined,
    permission: { check, track: (name, properties) => tracked.push([name, properties]) },
    start,
    switchActivePet: vi.fn(async () => {
      if (options.switchFails === true) {
        throw new Error('switch refused');
      }
    }),
    track: (name, properties) => tracked.push([name, properties]),
    watch: (onChange) => {
      let current: TutorialSnapshot | null = null;
      pushRun = (run) => {
        current = run;
        onChange(run);
      };
      return { current: () => current, merge: (run) => pushRun(run), stop: () => undefined };
    },
    onRunCompleted: vi.fn(),
    windowFocused: () => true,
  };
  const controller = new PreludeController(deps, () => undefined);
  controller.begin();
  const calls = (command: string) => invoke.mock.calls.filter(([name]) => name === command);
  const events = (name: string) => tracked.filter(([event]) => event === name).map(([, p]) => p);
  return { controller, deps, invoke, start, check, calls, events, pushRun: (run: TutorialSnapshot) => pushRun(run) };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  window.localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the automatic prelude', () => {
  it('asks once per account and pet, shows Gmail first and records the shown state once', async () => {
    const { controller, calls, events } = harness();
    controller.update(SIGNED_IN);
    controller.update({ ...SIGNED_IN });
    await settle();
    expect(calls('has_shown_assistant_tutorial')).toEqual([[
      'has_shown_assistant_tutorial',
      { accountId: 'account-1' },
    ]]);
    expect(controller.current().candidate).toMatchObject({
      key: preludeKey('account-1', 'mochi'),
      mode: 'auto',
      stage: 'gmail',
    });
    controller.skipGmail();
    await settle();
    controller.notNow();
    await settle();
    expect(controller.current().candidate?.stage).toBe('handoff');
    controller.update({ ...SIGNED_IN });
    await settle();
    expect(calls('mark_assistant_tutorial_shown')).toHaveLength(1);
    expect(events('superpower_prelude_view')).toEqual([
      { stage: 'gmail', mode: 'auto' },
      { stage: 'handoff', mode: 'auto' },
    ]);
    expect(events('superpower_gmail_skip')).toEqual([{}]);
  });

  it('keys the account id encoded', () => {
    expect(preludeKey('a:b/c', 'mochi')).toBe('a%3Ab%2Fc:mochi');
  });

  it.each([
    ['the progress file says shown', { shown: true }],
    ['the pet has no tutorial media', { media: { ...MEDIA, generatedVideoPaths: [] } }],
  ])('stays away when %s', async (_name, options) => {
    const { controller } = harness(options);
    controller.update(SIGNED_IN);
    await settle();
    expect(controller.current().candidate).toBeNull();
  });

  it.each([
    ['without a recorded tutorial pet at the permission step', null, 'shortcut'],
    ['with a recorded tutorial pet at the hand-off', 'mochi', 'handoff'],
  ])('opens with Gmail connected %s', async (_name, recorded, stage) => {
    if (recorded !== null) {
      window.localStorage.setItem(
        featureKeys.doubleShiftPermission,
        JSON.stringify({ tutorialPetId: recorded, switchPromptShown: false }),
      );
    }
    const { controller } = harness({ gmailConnected: true });
    controller.update(SIGNED_IN);
    await settle();
    await settle();
    const view = controller.current();
    expect(view.candidate?.stage).toBe(stage);
    // The first tutorial without the permission opens the prompt.
    expect(view.prompt).toBe(stage === 'shortcut' ? 'tutorial' : null);
  });

  it('passes the permission step with Not now and counts the prompt once', async () => {
    const { controller, events } = harness({ gmailConnected: true });
    controller.update(SIGNED_IN);
    await settle();
    await settle();
    controller.notNow();
    await settle();
    expect(controller.current().candidate?.stage).toBe('handoff');
    expect(events('superpower_shift_authorization')).toEqual([
      { source: 'tutorial', view_count: 1 },
    ]);
    const stored = JSON.parse(window.localStorage.getItem(featureKeys.doubleShiftPermission) ?? '');
    expect(stored).toMatchObject({ tutorialPetId: 'mochi', viewCount: 1 });
  });
});

describe('the ready pet', () => {
  const KURO_MEDIA = { ...MEDIA, petId: 'kuro' };

  it('offers the prelude for another ready pet and switches the active pet to it', async () => {
    const { controller, deps, calls, events } = harness({ mediaOf: { mochi: null, kuro: KURO_MEDIA } });
    controller.update(SIGNED_IN);
    await settle();
    await settle();
    expect(deps.switchActivePet).toHaveBeenCalledWith('kuro');
    // Offered for Kuro, staged only once Kuro is the active pet.
    expect(controller.current().candidate).toMatchObject({
      key: preludeKey('account-1', 'kuro'),
      pet: KURO,
      stage: null,
    });
    expect(events('superpower_prelude_view')).toEqual([]);
    controller.update({ ...SIGNED_IN, activePet: KURO });
    expect(controller.current().candidate?.stage).toBe('gmail');
    expect(events('superpower_prelude_view')).toEqual([{ stage: 'gmail', mode: 'auto' }]);
    expect(calls('mark_assistant_tutorial_shown')).toHaveLength(1);
  });

  it('prefers the active pet when it is ready', async () => {
    const { controller, deps } = harness({ mediaOf: { mochi: MEDIA, kuro: KURO_MEDIA } });
    controller.update(SIGNED_IN);
    await settle();
    await settle();
    expect(deps.switchActivePet).not.toHaveBeenCalled();
    expect(controller.current().candidate).toMatchObject({ pet: MOCHI, stage: 'gmail' });
  });

  it.each([
    ['the account saw the prelude', { shown: true, mediaOf: { mochi: null, kuro: KURO_MEDIA } }],
    ['no pet is ready', { mediaOf: { mochi: null, kuro: null } }],
  ])('switches nothing when %s', async (_name, options) => {
    const { controller, deps } = harness(options);
    controller.update(SIGNED_IN);
    await settle();
    await settle();
    expect(deps.switchActivePet).not.toHaveBeenCalled();
    expect(controller.current().candidate).toBeNull();
  });

  it('says the tutorial could not be prepared when the switch fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { controller } = harness({ switchFails: true, mediaOf: { mochi: null, kuro: KURO_MEDIA } });
    controller.update(SIGNED_IN);
    await settle();
    await settle();
    expect(controller.current().error).toEqual({ key: PRELUDE_TEXTS.couldNotPrepare, args: [] });
    expect(warn).toHaveBeenCalledWith('[assistant-tutorial] failed to switch tutorial pet', expect.any(Error));
    warn.mockRestore();
  });
});

describe('the open permission prompt', () => {
  it('closes itself once the permission is granted, looking every second', async () => {
    vi.useFakeTimers();
    const { controller, check } = harness({ gmailConnected: true });
    controller.update(SIGNED_IN);
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.current().prompt).toBe('tutorial');
    check.mockResolvedValue(true);
    await vi.advanceTimersByTimeAsync(999);
    expect(controller.current().prompt).toBe('tutorial');
    await vi.advanceTimersByTimeAsync(1);
    expect(controller.current().prompt).toBeNull();
    expect(controller.current().candidate?.stage).toBe('handoff');
  });

  it('shows the system permission failure and stays open', async () => {
    const { controller, check, events } = harness({ gmailConnected: true });
    controller.update(SIGNED_IN);
    await settle();
    await settle();
    check.mockRejectedValueOnce(new Error('denied'));
    await controller.enablePermission();
    expect(events('superpower_tutorial_shift_authorization_success')).toEqual([{}]);
    expect(controller.current().prompt).toBe('tutorial');
    expect(controller.current().promptError).toEqual({
      key: 'messages.useShortcutPermission.couldNotOpenSystemPermissionsTryAgain',
      args: [],
    });
    controller.dispose();
  });
});

describe('the hand-off', () => {
  async function atHandoff(options: Options = {}) {
    window.localStorage.setItem(
      featureKeys.doubleShiftPermission,
      JSON.stringify({ tutorialPetId: 'mochi', switchPromptShown: false }),
    );
    const setup = harness({ gmailConnected: true, ...options });
    setup.controller.update(SIGNED_IN);
    await settle();
    await settle();
    expect(setup.controller.current().candidate?.stage).toBe('handoff');
    return setup;
  }

  it('starts the tutorial and drops the prelude', async () => {
    const { controller, start, events } = await atHandoff();
    await controller.continueToTutorial();
    expect(start).toHaveBeenCalledWith({
      mode: 'auto',
      accountId: 'account-1',
      petId: 'mochi',
      petName: 'Mochi',
      petPronoun: 'she',
    });
    expect(events('superpower_tutorial_start')).toEqual([{}]);
    expect(controller.current().candidate).toBeNull();
    expect(controller.current().run?.step).toBe('preparing');
  });

  it.each<[string, () => Promise<StartOutcome>, Record<string, unknown>, string]>([
    [
      'a refusal',
      async () => ({
        started: false,
        stage: 'profile_verify',
        message: { key: 'documentFeedback.petResourcesNotReady', args: [] },
      }),
      { reason: 'not_ready', failure_stage: 'profile_verify', mode: 'auto' },
      'documentFeedback.petResourcesNotReady',
    ],
    [
      'a start already under way',
      async () => ({
        started: false,
        stage: 'already_starting',
        message: { key: 'x', args: [] },
      }),
      { reason: 'not_ready', failure_stage: 'already_starting', mode: 'auto' },
      PRELUDE_TEXTS.stillPreparing,
    ],
    [
      'an exception',
      async () => {
        throw new Error('bridge gone');
      },
      { reason: 'request_failed', mode: 'auto' },
      PRELUDE_TEXTS.couldNotStart,
    ],
  ])('reports %s with its reason and text and keeps the prelude', async (_name, start, event, text) => {
    const { controller, events } = await atHandoff({ start });
    await controller.continueToTutorial();
    expect(events('superpower_tutorial_start_failed')).toEqual([event]);
    expect(controller.current().error).toEqual({ key: text, args: [] });
    expect(controller.current().candidate?.stage).toBe('handoff');
  });
});

describe('replay and the watched run', () => {
  it('refuses a replay without the tutorial resources', async () => {
    const { controller } = harness({ media: null, shown: true });
    controller.update(SIGNED_IN);
    await controller.replay();
    expect(controller.current().error).toEqual({ key: PRELUDE_TEXTS.resourcesNotReady, args: [] });
    expect(controller.current().candidate).toBeNull();
  });

  it('replays from Gmail even when the prelude was shown, with a key of its own', async () => {
    const { controller, calls } = harness({ shown: true });
    controller.update(SIGNED_IN);
    await controller.replay();
    expect(controller.current().candidate).toMatchObject({
      mode: 'replay',
      stage: 'gmail',
      key: `${preludeKey('account-1', 'mochi')}:replay:1`,
    });
    expect(calls('mark_assistant_tutorial_shown')).toHaveLength(0);
  });

  it.each([
    ['the active pet changes', { ...SIGNED_IN, activePet: KURO }],
    ['the account signs out', { ...SIGNED_IN, accountId: null }],
    ['the assistant becomes unavailable', { ...SIGNED_IN, assistantAvailable: false }],
  ])('interrupts a running tutorial when %s, once', async (_name, facts) => {
    const { controller, pushRun, calls } = harness({ shown: true });
    controller.update(SIGNED_IN);
    pushRun({ ...tutorialSnapshot('ask-input'), target: { ...tutorialSnapshot('ask-input').target, accountId: 'account-1', petId: 'mochi' } });
    expect(calls('assistant_tutorial_action')).toHaveLength(0);
    controller.update(facts);
    controller.update({ ...facts });
    expect(calls('assistant_tutorial_action')).toEqual([[
      'assistant_tutorial_action',
      { runId: tutorialSnapshot('ask-input').runId, step: 'ask-input', action: 'interrupted' },
    ]]);
  });

  it('leaves an ended run alone and goes back to the pet page when it completes', async () => {
    const { controller, pushRun, calls, deps } = harness({ shown: true });
    controller.update(SIGNED_IN);
    pushRun(tutorialSnapshot('completed'));
    controller.update({ ...SIGNED_IN, activePet: KURO });
    expect(calls('assistant_tutorial_action')).toHaveLength(0);
    expect(deps.onRunCompleted).toHaveBeenCalledTimes(1);
  });
});
