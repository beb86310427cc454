// Each time the native side brings the main window forward it numbers the presentation and may
// name a skill to show. The shell keeps the newest presentation; skill tutorials and surveys
// read it.

export interface SkillDetailTarget {
  petId: string;
  skillId: string;
}

export interface SkillLearningTarget {
  petId: string;
  skillId: string;
  startOperationId: string;
}

export interface MainWindowPresentation {
  presentationId: number;
  skillDetailTarget: SkillDetailTarget | null;
  skillLearningTarget: SkillLearningTarget | null;
  skillPresentationConsumed: boolean;
}

export const INITIAL_MAIN_WINDOW_PRESENTATION: Readonly<MainWindowPresentation> = Object.freeze({
  presentationId: 0,
  skillDetailTarget: null,
  skillLearningTarget: null,
  skillPresentationConsumed: false,
});

export const INVALID_PRESENTATION_WARNING = '[survey] ignored invalid main-window presentation';

type Fields = Record<string, unknown>;

function isRecord(value: unknown): value is Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isFilledText(value: unknown): value is string {
  return typeof value === 'string' && value !== '';
}

function absent(value: unknown): boolean {
  return value === undefined || value === null;
}

function detailTarget(value: unknown): SkillDetailTarget | null | false {
  if (absent(value)) {
    return null;
  }
  if (!isRecord(value) || !isFilledText(value.petId) || !isFilledText(value.skillId)) {
    return false;
  }
  return { petId: value.petId, skillId: value.skillId };
}

function learningTarget(value: unknown): SkillLearningTarget | null | false {
  if (absent(value)) {
    return null;
  }
  if (
    !isRecord(value) ||
    !isFilledText(value.petId) ||
    !isFilledText(value.skillId) ||
    !isFilledText(value.startOperationId)
  ) {
    return false;
  }
  return { petId: value.petId, skillId: value.skillId, startOperationId: value.startOperationId };
}

// The presentation a payload describes, or null (with the warning) when it is refused.
export function readPresentationPayload(payload: unknown): MainWindowPresentation | null {
  const refuse = () => {
    console.warn(INVALID_PRESENTATION_WARNING);
    return null;
  };
  if (!isRecord(payload)) {
    return refuse();
  }
  const id = payload.presentationId;
  if (typeof id !== 'number' || !Number.isSafeInteger(id) || id < 1) {
    return refuse();
  }
  const detail = detailTarget(payload.skillDetailTarget);
  const learning = learningTarget(payload.skillLearningTarget);
  if (detail === false || learning === false || (detail !== null && learning !== null)) {
    return refuse();
  }
  return {
    presentationId: id,
    skillDetailTarget: detail,
    skillLearningTarget: learning,
    skillPresentationConsumed: false,
  };
}

export interface PresentationState {
  presentation: MainWindowPresentation;
  presentationCycle: number;
  surveyInvitationOpen: boolean;
}

export interface PresentationUpdate {
  state: PresentationState;
  // The survey cycle is handled up to this presentation id, when set.
  surveyHandledUpTo: number | null;
  // A skill detail target closes the survey invitation and returns to the identity list.
  returnToIdentityList: boolean;
}

export function applyPresentation(
  state: PresentationState,
  accepted: MainWindowPresentation,
): PresentationUpdate {
  const detail = accepted.skillDetailTarget !== null;
  const handled = detail || accepted.presentationId > 1 || state.surveyInvitationOpen;
  const newer = accepted.presentationId >= state.presentation.presentationId;
  return {
    state: {
      presentation: newer ? accepted : state.presentation,
      presentationCycle: Math.max(1, state.presentationCycle),
      surveyInvitationOpen: detail ? false : state.surveyInvitationOpen,
    },
    surveyHandledUpTo: handled ? accepted.presentationId : null,
    returnToIdentityList: detail,
  };
}

export interface WindowPresence {
  windowVisible: boolean;
  documentVisible: boolean;
  hasFocus: boolean;
}

// A main window that is on screen and in focus counts as presented once even when no
// presentation event named it (the first show of the page).
export function seedPresentation(
  state: PresentationState,
  presence: WindowPresence,
): PresentationState {
  if (!presence.windowVisible || !presence.documentVisible || !presence.hasFocus) {
    return state;
  }
  const recorded = state.presentation.presentationId > 0;
  return {
    ...state,
    presentationCycle: Math.max(1, state.presentationCycle),
    presentation: recorded
      ? state.presentation
      : { ...INITIAL_MAIN_WINDOW_PRESENTATION, presentationId: 1 },
  };
}
