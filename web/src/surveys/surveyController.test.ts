// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { frameKeys } from '../frame/storage';
import {
  createSurveyController,
  ELIGIBILITY_FAILURE,
  SUBMISSION_FAILURE,
  type SurveyInputs,
  VISIBILITY_FAILURE,
} from './surveyController';
import { SURVEY_COOLDOWN_MS, type SurveyKind } from './surveyKinds';
import { createSessionTracker } from './surveySession';
import { readStoredEligibility } from './surveyStorage';
import { fakeEligibility } from './testing/fakeEligibility';
import { memoryArea } from './testing/memoryArea';

const NOW = 1_800_000_000_000;
const UID = 'acct-1';
const AT = '2026-12-01T10:00:00.000Z';

const READY: SurveyInputs = {
  presentationCycle: 1,
  settingsLoaded: true,
  sessionReady: true,
  uid: UID,
  interfaceBusy: false,
  updateReady: false,
  skillTutorialActive: false,
};

const GENERAL_DUE = { [frameKeys.companionAliveCount]: '2' };
const WELLNESS_DUE = { [frameKeys.wellnessSurveyQualified]: 'true' };
const TRAINING_FILLED = { [frameKeys.treatsSkillsSurvey(UID, 'filled')]: 'true' };
const ASSISTANT_DUE = Object.fromEntries(
  (['tutorial', 'ask', 'reminder'] as const).map((part) => [
    frameKeys.aiSuperpowerSurvey(UID, part),
    'true',
  ]),
);

function setup(stored: Record<string, string> = {}, now = NOW) {
  const storage = memoryArea(stored);
  const backEnd = fakeEligibility();
  const sessions = createSessionTracker();
  const presence = { visible: true, focused: true };
  const windowState = { visible: true, failing: false };
  const tracked: [string, Record<string, unknown>?][] = [];
  const opened: string[] = [];
  let releaseReports: () => void = () => undefined;
  let reportsPending = Promise.resolve();
  const controller = createSurveyController({
    storage,
    now: () => now,
    readWindowVisible: async () => {
      if (windowState.failing) {
        throw new Error('window gone');
      }
      return windowState.visible;
    },
    documentPresence: () => ({ ...presence }),
    sessions,
    client: backEnd.client,
    reporter: { pending: () => reportsPending },
    track: (name, properties) => {
      tracked.push(properties === undefined ? [name] : [name, properties]);
    },
    openLink: async (url) => {
      opened.push(url);
    },
    formUrl: (kind) => `https://forms.test/${kind}`,
  });
  return {
    storage,
    backEnd,
    sessions,
    presence,
    windowState,
    tracked,
    opened,
    controller,
    holdReports() {
      reportsPending = new Promise<void>((resolve) => {
        releaseReports = resolve;
      });
    },
    releaseReports: () => releaseReports(),
    kind: (): SurveyKind | null => controller.invitation()?.kind ?? null,
  };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('deciding', () => {
  it('waits for the settings and the session, then offers a due kind', async () => {
    const { controller, kind } = setup({ ...GENERAL_DUE });
    controller.update({ ...READY, uid: null, settingsLoaded: false, sessionReady: false });
    await settle();
    expect(kind()).toBeNull();
    controller.update({ ...READY, uid: null });
    await settle();
    expect(controller.invitation()).toEqual({ kind: 'general', presentationCycle: 1 });
  });

  it('offers nothing in this launch when the first presentation finds the onboarding open', async () => {
    const { controller, kind, backEnd } = setup({ ...GENERAL_DUE });
    controller.update({ ...READY, interfaceBusy: true });
    await settle();
    controller.update(READY);
    controller.windowChanged();
    await settle();
    expect(kind()).toBeNull();
    expect(backEnd.waiting()).toEqual([]);
  });

  it('offers nothing when an update is ready at the first presentation', async () => {
    const { controller, kind } = setup({ ...GENERAL_DUE });
    controller.update({ ...READY, uid: null, updateReady: true });
    await settle();
    controller.update({ ...READY, uid: null });
    await settle();
    expect(kind()).toBeNull();
  });

  it('offers nothing when the window was presented again before any decision', async () => {
    const { controller, kind } = setup({ ...GENERAL_DUE });
    controller.update({ ...READY, uid: null, settingsLoaded: false });
    controller.markHandledUpTo(2);
    controller.update({ ...READY, uid: null });
    await settle();
    expect(kind()).toBeNull();
  });

  it('keeps the chance when the window is not in view, and decides on the next focus', async () => {
    const { controller, kind, presence } = setup({ ...GENERAL_DUE });
    presence.focused = false;
    controller.update({ ...READY, uid: null });
    await settle();
    expect(kind()).toBeNull();
    presence.focused = true;
    controller.windowChanged();
    await settle();
    expect(kind()).toBe('general');
  });

  it('logs a visibility that cannot be read and tries again on the next change', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { controller, kind, windowState } = setup({ ...GENERAL_DUE });
    windowState.failing = true;
    controller.update({ ...READY, uid: null });
    await settle();
    expect(error).toHaveBeenCalledWith(VISIBILITY_FAILURE, expect.any(Error));
    expect(kind()).toBeNull();
    windowState.failing = false;
    controller.windowChanged();
    await settle();
    expect(kind()).toBe('general');
  });

  it('offers the assistant survey first, without asking the back end', async () => {
    const { controller, kind, backEnd } = setup({ ...ASSISTANT_DUE, ...GENERAL_DUE });
    controller.update(READY);
    await settle();
    expect(kind()).toBe('ai_superpower');
    expect(backEnd.waiting()).toEqual([]);
  });

  it('offers nothing while a skill tutorial session runs', async () => {
    const { controller, kind } = setup({ ...GENERAL_DUE, ...TRAINING_FILLED });
    controller.update({ ...READY, skillTutorialActive: true });
    await settle();
    expect(kind()).toBeNull();
  });
});

describe('deciding with the training eligibility', () => {
  it('waits for the pending skill-use report, then asks and keeps the answer', async () => {
    const { controller, kind, backEnd, storage, holdReports, releaseReports } = setup({
      ...WELLNESS_DUE,
    });
    holdReports();
    controller.update(READY);
    await settle();
    expect(backEnd.waiting()).toEqual([]);
    releaseReports();
    await settle();
    expect(backEnd.waiting()).toEqual([{ uid: UID, body: null }]);
    backEnd.answer({ eligible: true, qualifiedAt: AT, completedSkillUseCount: 2 });
    await settle();
    expect(kind()).toBe('treats_skills');
    expect(readStoredEligibility(storage, UID)).toMatchObject({
      checkedAt: NOW,
      response: { eligible: true, qualifiedAt: AT },
    });
  });

  it('marks an answered training survey as filled and offers the next kind', async () => {
    const { controller, kind, backEnd, storage } = setup({ ...GENERAL_DUE });
    controller.update(READY);
    await settle();
    backEnd.answer({ eligible: true, qualifiedAt: AT, submittedAt: AT });
    await settle();
    expect(storage.read(frameKeys.treatsSkillsSurvey(UID, 'filled'))).toBe('true');
    expect(kind()).toBe('general');
  });

  it('offers no kind at all in this launch when the eligibility cannot be read', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { controller, kind, backEnd } = setup({ ...GENERAL_DUE, ...WELLNESS_DUE });
    controller.update(READY);
    await settle();
    backEnd.fail();
    await settle();
    expect(warn).toHaveBeenCalledWith(ELIGIBILITY_FAILURE, expect.any(TypeError));
    controller.windowChanged();
    await settle();
    expect(kind()).toBeNull();
    expect(backEnd.waiting()).toEqual([]);
  });

  it('drops a decision whose account session ended while it waited', async () => {
    const { controller, kind, backEnd, storage } = setup({ ...GENERAL_DUE });
    controller.update(READY);
    await settle();
    controller.update({ ...READY, uid: 'acct-2' });
    backEnd.answer({ eligible: true, qualifiedAt: AT });
    await settle();
    expect(readStoredEligibility(storage, UID)).toBeNull();
    // The new account's own decision asks for its own answer.
    expect(backEnd.waiting()).toEqual([{ uid: 'acct-2', body: null }]);
    backEnd.answer({ eligible: false });
    await settle();
    expect(kind()).toBe('general');
  });

  it('gives up the page when the window leaves the screen during the check', async () => {
    const { controller, kind, backEnd, windowState } = setup({ ...GENERAL_DUE });
    controller.update(READY);
    await settle();
    windowState.visible = false;
    backEnd.answer({ eligible: true, qualifiedAt: AT });
    await settle();
    windowState.visible = true;
    controller.windowChanged();
    await settle();
    expect(kind()).toBeNull();
    expect(backEnd.waiting()).toEqual([]);
  });
});

describe('display', () => {
  it('records the invitation once, the first time it is on screen with the gate open', async () => {
    const { controller, tracked, presence } = setup({ ...GENERAL_DUE });
    controller.update({ ...READY, uid: null });
    await settle();
    expect(tracked).toEqual([
      ['survey_show'],
      ['survey_invite_shown', { survey_kind: 'general' }],
    ]);
    presence.focused = false;
    controller.windowChanged();
    presence.focused = true;
    controller.windowChanged();
    await settle();
    expect(tracked).toHaveLength(2);
  });

  it('records it only once the window is in view again', async () => {
    const { controller, tracked, windowState, kind } = setup({ ...GENERAL_DUE });
    // The window leaves the screen just as the invitation appears.
    controller.subscribe(() => {
      windowState.visible = false;
    });
    controller.update({ ...READY, uid: null });
    await settle();
    expect(kind()).toBe('general');
    expect(tracked).toEqual([]);
    windowState.visible = true;
    controller.windowChanged();
    await settle();
    expect(tracked).toEqual([
      ['survey_show'],
      ['survey_invite_shown', { survey_kind: 'general' }],
    ]);
  });

  it.each([
    ['the interface turns busy', { interfaceBusy: true }],
    ['an update is ready', { updateReady: true }],
    ['the account changes', { uid: 'acct-2' }],
  ])('drops the invitation for good when %s', async (_name, change) => {
    const { controller, kind, backEnd } = setup({ ...GENERAL_DUE, ...TRAINING_FILLED });
    controller.update(READY);
    await settle();
    expect(kind()).toBe('general');
    controller.update({ ...READY, ...change });
    expect(kind()).toBeNull();
    controller.update(READY);
    controller.windowChanged();
    await settle();
    expect(kind()).toBeNull();
    expect(backEnd.waiting()).toEqual([]);
  });
});

describe('answers', () => {
  it('"Maybe Later" holds the kind back seven days and ends this launch for every kind', async () => {
    const stored = { ...WELLNESS_DUE, ...GENERAL_DUE };
    const first = setup(stored);
    first.controller.update({ ...READY, uid: null });
    await settle();
    expect(first.kind()).toBe('wellness');
    first.controller.later();
    expect(first.kind()).toBeNull();
    expect(first.storage.read(frameKeys.wellnessSurveyInviteCooldownUntil)).toBe(
      String(NOW + SURVEY_COOLDOWN_MS),
    );
    expect(first.tracked.slice(2)).toEqual([
      ['survey_feedback'],
      ['survey_invite_maybe_later', { survey_kind: 'wellness' }],
    ]);
    first.controller.windowChanged();
    await settle();
    expect(first.kind()).toBeNull();

    // Later launches: the general kind until the week is over, then wellness again.
    const snapshot = first.storage.snapshot();
    const sixDaysOn = setup(snapshot, NOW + SURVEY_COOLDOWN_MS - 1);
    sixDaysOn.controller.update({ ...READY, uid: null });
    await settle();
    expect(sixDaysOn.kind()).toBe('general');
    const weekOn = setup(snapshot, NOW + SURVEY_COOLDOWN_MS);
    weekOn.controller.update({ ...READY, uid: null });
    await settle();
    expect(weekOn.kind()).toBe('wellness');
  });

  it('"Share Feedback" opens the form and never offers the kind again', async () => {
    const { controller, opened, storage, tracked } = setup({ ...GENERAL_DUE });
    controller.update({ ...READY, uid: null });
    await settle();
    controller.share();
    expect(opened).toEqual(['https://forms.test/general']);
    expect(storage.read(frameKeys.surveyInviteFilled)).toBe('true');
    expect(controller.invitation()).toBeNull();
    expect(tracked.slice(2)).toEqual([
      ['survey_feedback'],
      ['survey_invite_share_clicked', { survey_kind: 'general' }],
    ]);
    const nextLaunch = setup(storage.snapshot());
    nextLaunch.controller.update({ ...READY, uid: null });
    await settle();
    expect(nextLaunch.kind()).toBeNull();
  });

  it('sharing the training survey tells the back end and keeps its answer', async () => {
    const { controller, backEnd, storage } = setup();
    controller.update(READY);
    await settle();
    backEnd.answer({ eligible: true, qualifiedAt: AT });
    await settle();
    controller.share();
    expect(storage.read(frameKeys.treatsSkillsSurvey(UID, 'filled'))).toBe('true');
    expect(backEnd.waiting()).toEqual([{ uid: UID, body: { action: 'submit' } }]);
    backEnd.answer({ eligible: false, qualifiedAt: AT, submittedAt: AT });
    await settle();
    expect(readStoredEligibility(storage, UID)?.response.submittedAt).toBe(AT);
  });

  it('logs a training submission that fails, with the kind still filled', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { controller, backEnd, storage } = setup();
    controller.update(READY);
    await settle();
    backEnd.answer({ eligible: true, qualifiedAt: AT });
    await settle();
    controller.share();
    backEnd.fail();
    await settle();
    expect(warn).toHaveBeenCalledWith(SUBMISSION_FAILURE, expect.any(TypeError));
    expect(storage.read(frameKeys.treatsSkillsSurvey(UID, 'filled'))).toBe('true');
  });

  it('"Maybe Later" on the assistant survey cools it down for this account only', async () => {
    const { controller, storage } = setup({ ...ASSISTANT_DUE });
    controller.update(READY);
    await settle();
    controller.later();
    expect(storage.read(frameKeys.aiSuperpowerSurvey(UID, 'cooldown'))).toBe(
      String(NOW + SURVEY_COOLDOWN_MS),
    );
    expect(storage.read(frameKeys.surveyInviteCooldownUntil)).toBeNull();
  });
});
