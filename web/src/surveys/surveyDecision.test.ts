// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';

import { frameKeys, featureKeys } from '../frame/storage';
import type { TreatsSkillsEligibility } from './eligibility';
import {
  type BusyConditions,
  chooseKind,
  gateOpen,
  isInterfaceBusy,
  isTrainingDue,
  readDueKinds,
} from './surveyDecision';
import { SURVEY_COOLDOWN_MS, type SurveyKind } from './surveyKinds';
import { memoryArea, refusedArea } from './testing/memoryArea';

const NOW = 1_800_000_000_000;
const UID = 'acct-1';

const IDLE: BusyConditions = {
  assistantTutorialRunning: false,
  shortcutPermissionDialogOpen: false,
  tutorialConfirmationOpen: false,
  selectedPetSkillTutorialIncomplete: false,
  skillOnboardingRunning: false,
  welcomeOrOnboardingShown: false,
  wellnessOrScreensaverSceneShown: false,
  registrationEditorOpen: false,
  moveInOverlayOpen: false,
  moveInRecoveryOpen: false,
  petAuthRecoveryOpen: false,
  generationConfirmationOpen: false,
  pendingCreationSignInOpen: false,
  page: 'identity',
};

const context = (uid: string | null = UID) => ({
  uid,
  now: NOW,
  updateReady: false,
  skillTutorialActive: false,
});

const assistantFlags = (uid: string) =>
  Object.fromEntries(
    (['tutorial', 'ask', 'reminder'] as const).map((part) => [
      frameKeys.aiSuperpowerSurvey(uid, part),
      'true',
    ]),
  );

describe('isInterfaceBusy', () => {
  it('is idle only on the identity page with nothing else on screen', () => {
    expect(isInterfaceBusy(IDLE)).toBe(false);
  });

  it.each(Object.keys(IDLE).filter((key) => key !== 'page'))('is busy while %s', (key) => {
    expect(isInterfaceBusy({ ...IDLE, [key]: true })).toBe(true);
  });

  it.each(['general', 'integrations', 'wellness'])('is busy on page %s', (page) => {
    expect(isInterfaceBusy({ ...IDLE, page })).toBe(true);
  });
});

describe('gateOpen', () => {
  const open = {
    documentVisible: true,
    hasFocus: true,
    windowVisible: true,
    interfaceBusy: false,
    updateReady: false,
  };
  it('opens only when every part holds', () => {
    expect(gateOpen(open)).toBe(true);
    expect(gateOpen({ ...open, documentVisible: false })).toBe(false);
    expect(gateOpen({ ...open, hasFocus: false })).toBe(false);
    expect(gateOpen({ ...open, windowVisible: false })).toBe(false);
    expect(gateOpen({ ...open, interfaceBusy: true })).toBe(false);
    expect(gateOpen({ ...open, updateReady: true })).toBe(false);
  });
});

describe('readDueKinds: the general survey', () => {
  it.each([
    ['no alive day', {}, false],
    ['one alive day', { [frameKeys.companionAliveCount]: '1' }, false],
    ['two alive days', { [frameKeys.companionAliveCount]: '2' }, true],
    // A date without a count is one day already counted.
    ['a date and no count', { [frameKeys.companionAliveLastDate]: '2026-12-01' }, false],
    ['an unreadable count', { [frameKeys.companionAliveCount]: 'lots' }, false],
    ['a negative count', { [frameKeys.companionAliveCount]: '-4' }, false],
    [
      'two days but filled',
      { [frameKeys.companionAliveCount]: '2', [frameKeys.surveyInviteFilled]: 'true' },
      false,
    ],
    [
      'two days, filled written otherwise',
      { [frameKeys.companionAliveCount]: '2', [frameKeys.surveyInviteFilled]: '1' },
      true,
    ],
  ])('with %s: due %s', (_name, stored, due) => {
    expect(readDueKinds(memoryArea(stored), context()).general).toBe(due);
  });

  it.each([
    ['a cooldown in the future', String(NOW + 1), false],
    ['a cooldown that ends now', String(NOW), true],
    ['a past cooldown', String(NOW - SURVEY_COOLDOWN_MS), true],
    ['a non-numeric cooldown', 'soon', true],
    ['an infinite cooldown', 'Infinity', true],
    ['a NaN cooldown', 'NaN', true],
  ])('with %s: due %s', (_name, cooldown, due) => {
    const area = memoryArea({
      [frameKeys.companionAliveCount]: '3',
      [frameKeys.surveyInviteCooldownUntil]: cooldown,
    });
    expect(readDueKinds(area, context()).general).toBe(due);
  });
});

describe('readDueKinds: the assistant and training surveys', () => {
  it('needs all three usage flags of this account', () => {
    expect(readDueKinds(memoryArea(assistantFlags(UID)), context()).aiSuperpower).toBe(true);
    const two = assistantFlags(UID);
    delete two[frameKeys.aiSuperpowerSurvey(UID, 'reminder')];
    expect(readDueKinds(memoryArea(two), context()).aiSuperpower).toBe(false);
    expect(readDueKinds(memoryArea(assistantFlags('other')), context()).aiSuperpower).toBe(false);
  });

  it('never offers the per-account kinds signed out', () => {
    const area = memoryArea({ ...assistantFlags(UID) });
    expect(readDueKinds(area, context(null))).toMatchObject({
      aiSuperpower: false,
      trainingCheckNeeded: false,
    });
  });

  it('asks the back end about training only when the assistant survey is not due', () => {
    expect(readDueKinds(memoryArea(), context()).trainingCheckNeeded).toBe(true);
    expect(readDueKinds(memoryArea(assistantFlags(UID)), context()).trainingCheckNeeded).toBe(
      false,
    );
  });

  it.each([
    ['filled', { [frameKeys.treatsSkillsSurvey(UID, 'filled')]: 'true' }, {}],
    ['cooling down', { [frameKeys.treatsSkillsSurvey(UID, 'cooldown')]: String(NOW + 5) }, {}],
    ['an update is ready', {}, { updateReady: true }],
    ['a skill tutorial runs', {}, { skillTutorialActive: true }],
  ])('does not ask about training when %s', (_name, stored, extra) => {
    expect(readDueKinds(memoryArea(stored), { ...context(), ...extra }).trainingCheckNeeded).toBe(
      false,
    );
  });

  it('counts training due only for an eligible answer and an available kind', () => {
    const eligible: TreatsSkillsEligibility = {
      eligible: true,
      qualifiedAt: '2026-12-01T10:00:00.000Z',
      submittedAt: null,
      onboardingCompleted: true,
      learnedNonOnboardingSkillCount: 1,
      completedSkillUseCount: 2,
    };
    expect(isTrainingDue(memoryArea(), eligible, context())).toBe(true);
    expect(isTrainingDue(memoryArea(), { ...eligible, eligible: false }, context())).toBe(false);
    expect(isTrainingDue(memoryArea(), null, context())).toBe(false);
    const cooling = memoryArea({ [frameKeys.treatsSkillsSurvey(UID, 'cooldown')]: `${NOW + 1}` });
    expect(isTrainingDue(cooling, eligible, context())).toBe(false);
  });
});

describe('readDueKinds: the wellness survey', () => {
  it('is due once qualified', () => {
    const area = memoryArea({ [frameKeys.wellnessSurveyQualified]: 'true' });
    expect(readDueKinds(area, context()).wellness).toBe(true);
    expect(readDueKinds(memoryArea(), context()).wellness).toBe(false);
  });

  it('takes the introduction of the breaks as qualification and copies it once', () => {
    const area = memoryArea({ [featureKeys.wellnessFirstAppearance]: 'true' });
    expect(readDueKinds(area, context()).wellness).toBe(true);
    expect(area.snapshot()).toMatchObject({
      [frameKeys.wellnessSurveyQualified]: 'true',
      [frameKeys.wellnessSurveyQualifiedAt]: String(NOW),
    });
    readDueKinds(area, { ...context(), now: NOW + 1000 });
    expect(area.snapshot()[frameKeys.wellnessSurveyQualifiedAt]).toBe(String(NOW));
  });

  it('keeps the first qualification time', () => {
    const area = memoryArea({
      [featureKeys.wellnessFirstAppearance]: 'true',
      [frameKeys.wellnessSurveyQualifiedAt]: '12345',
    });
    readDueKinds(area, context());
    expect(area.snapshot()[frameKeys.wellnessSurveyQualifiedAt]).toBe('12345');
  });

  it.each([
    ['filled', { [frameKeys.wellnessSurveyInviteFilled]: 'true' }],
    ['cooling down', { [frameKeys.wellnessSurveyInviteCooldownUntil]: String(NOW + 1) }],
  ])('is not due when %s', (_name, stored) => {
    const area = memoryArea({ [frameKeys.wellnessSurveyQualified]: 'true', ...stored });
    expect(readDueKinds(area, context()).wellness).toBe(false);
  });
});

it('reads a storage it cannot reach as empty', () => {
  expect(readDueKinds(refusedArea(), context())).toEqual({
    aiSuperpower: false,
    general: false,
    wellness: false,
    trainingCheckNeeded: true,
  });
});

describe('chooseKind', () => {
  const allDue: Record<SurveyKind, boolean> = {
    ai_superpower: true,
    treats_skills: true,
    wellness: true,
    general: true,
  };
  const none = { ai_superpower: false, treats_skills: false, wellness: false, general: false };
  const base = {
    updateReady: false,
    skillTutorialActive: false,
    kindsThisPage: new Set<SurveyKind>(),
  };

  it.each([
    [allDue, 'ai_superpower'],
    [{ ...allDue, ai_superpower: false }, 'treats_skills'],
    [{ ...none, wellness: true, general: true }, 'wellness'],
    [{ ...none, general: true }, 'general'],
    [none, null],
  ] as const)('offers the first due kind in priority order (%o → %s)', (due, kind) => {
    expect(chooseKind({ ...base, due })).toBe(kind);
  });

  it.each([
    ['an update is ready', { updateReady: true }],
    ['a skill tutorial runs', { skillTutorialActive: true }],
    ['a kind was already shown in this page', { kindsThisPage: new Set<SurveyKind>(['general']) }],
  ])('offers nothing when %s', (_name, extra) => {
    expect(chooseKind({ ...base, ...extra, due: allDue })).toBeNull();
  });
});
