// What decides whether, and which, survey is offered: pure functions of what the shell knows,
// what local storage holds and the time.
import type { StorageArea } from '../frame/storage';
import type { TreatsSkillsEligibility } from './eligibility';
import { SURVEY_PRIORITY, type SurveyKind } from './surveyKinds';
import {
  assistantFlagsSet,
  isCooledDown,
  isFilled,
  isWellnessQualified,
  readAliveDayCount,
} from './surveyStorage';

// Everything that keeps the interface busy: while any holds, no survey is decided or drawn.
export interface BusyConditions {
  assistantTutorialRunning: boolean; // starting, or its prelude or replay runs
  shortcutPermissionDialogOpen: boolean;
  tutorialConfirmationOpen: boolean;
  selectedPetSkillTutorialIncomplete: boolean;
  skillOnboardingRunning: boolean;
  welcomeOrOnboardingShown: boolean;
  wellnessOrScreensaverSceneShown: boolean;
  registrationEditorOpen: boolean;
  moveInOverlayOpen: boolean;
  moveInRecoveryOpen: boolean;
  petAuthRecoveryOpen: boolean;
  generationConfirmationOpen: boolean;
  pendingCreationSignInOpen: boolean;
  // The shell's page: only the home ("identity") leaves room for a survey.
  page: string;
}

export function isInterfaceBusy(conditions: BusyConditions): boolean {
  const { page, ...flags } = conditions;
  return page !== 'identity' || Object.values(flags).some(Boolean);
}

export interface GateReading {
  documentVisible: boolean;
  hasFocus: boolean;
  windowVisible: boolean;
  interfaceBusy: boolean;
  updateReady: boolean;
}

export function gateOpen(reading: GateReading): boolean {
  return (
    reading.documentVisible &&
    reading.hasFocus &&
    reading.windowVisible &&
    !reading.interfaceBusy &&
    !reading.updateReady
  );
}

export interface DueReading {
  aiSuperpower: boolean;
  general: boolean;
  wellness: boolean;
  trainingCheckNeeded: boolean;
}

export interface DueContext {
  uid: string | null;
  now: number;
  updateReady: boolean;
  skillTutorialActive: boolean;
}

const available = (area: StorageArea, kind: SurveyKind, uid: string | null, now: number) =>
  !isFilled(area, kind, uid) && isCooledDown(area, kind, uid, now);

// The kinds due from local storage alone; training needs the back end's answer as well. Reading
// the wellness qualification may copy the introduction mark into it.
export function readDueKinds(area: StorageArea, context: DueContext): DueReading {
  const { uid, now } = context;
  const aiSuperpower =
    uid !== null && assistantFlagsSet(area, uid) && available(area, 'ai_superpower', uid, now);
  return {
    aiSuperpower,
    general: readAliveDayCount(area) >= 2 && available(area, 'general', uid, now),
    wellness: isWellnessQualified(area, now) && available(area, 'wellness', uid, now),
    trainingCheckNeeded:
      uid !== null &&
      !aiSuperpower &&
      available(area, 'treats_skills', uid, now) &&
      !context.updateReady &&
      !context.skillTutorialActive,
  };
}

export function isTrainingDue(
  area: StorageArea,
  eligibility: TreatsSkillsEligibility | null,
  context: Pick<DueContext, 'uid' | 'now'>,
): boolean {
  return (
    eligibility !== null &&
    eligibility.eligible &&
    available(area, 'treats_skills', context.uid, context.now)
  );
}

export interface KindChoice {
  updateReady: boolean;
  skillTutorialActive: boolean;
  kindsThisPage: ReadonlySet<SurveyKind>;
  due: Readonly<Record<SurveyKind, boolean>>;
}

// At most one survey per page: the first due kind in priority order, unless anything else
// already holds the user's attention.
export function chooseKind(choice: KindChoice): SurveyKind | null {
  if (choice.updateReady || choice.skillTutorialActive || choice.kindsThisPage.size > 0) {
    return null;
  }
  return SURVEY_PRIORITY.find((kind) => choice.due[kind]) ?? null;
}
