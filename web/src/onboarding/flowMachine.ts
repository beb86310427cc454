// The steps of the onboarding flow and how actions move between them.
import {
  type AdoptionCatalog,
  builtInCatalog,
  type CatalogSource,
  type Companion,
  ownedIdsOf,
} from './catalog';

export type OnboardingStep =
  | 'path_choice'
  | 'invite_registration'
  | 'adopt_list'
  | 'companion_detail'
  | 'naming_certificate';

export type OnboardingPath = 'adopt' | 'invite';

export interface FlowState {
  step: OnboardingStep;
  catalog: AdoptionCatalog;
  source: CatalogSource;
  // The account's adopted companions as the shell knows them.
  ownedCompanionIds: readonly string[];
  selectedId: string | null;
}

export type FlowAction =
  | { type: 'choose_adopt' }
  | { type: 'choose_invite' }
  | { type: 'pick_companion'; id: string }
  | { type: 'select'; id: string }
  | { type: 'deselect' }
  | { type: 'want'; id: string }
  | { type: 'close_certificate' }
  | { type: 'back' }
  | { type: 'catalog'; catalog: AdoptionCatalog }
  | { type: 'fallback' }
  | { type: 'owned'; ids: readonly string[] };

export function initialFlowState(options: {
  initialCatalog?: AdoptionCatalog | null;
  ownedCompanionIds?: readonly string[];
  initialStep?: OnboardingStep;
}): FlowState {
  const live = options.initialCatalog ?? null;
  return {
    step: options.initialStep ?? 'path_choice',
    catalog: live ?? builtInCatalog(),
    source: live === null ? 'fallback' : 'trusted',
    ownedCompanionIds: options.ownedCompanionIds ?? [],
    selectedId: null,
  };
}

export function selectedCompanion(state: FlowState): Companion | null {
  return state.catalog.companions.find((companion) => companion.id === state.selectedId) ?? null;
}

export function isOwned(state: FlowState, id: string): boolean {
  return ownedIdsOf(state.catalog, state.source, state.ownedCompanionIds).has(id);
}

// A new live catalog: the selection follows the entry with the same id; a companion that
// became owned during the certificate sends the flow back to its panel, one that disappeared
// back to the scene.
function withCatalog(state: FlowState, catalog: AdoptionCatalog): FlowState {
  const next: FlowState = { ...state, catalog, source: 'trusted' };
  if (state.selectedId === null) {
    return next;
  }
  if (!catalog.companions.some((companion) => companion.id === state.selectedId)) {
    const step =
      state.step === 'companion_detail' || state.step === 'naming_certificate'
        ? 'adopt_list'
        : state.step;
    return { ...next, selectedId: null, step };
  }
  if (state.step === 'naming_certificate' && isOwned(next, state.selectedId)) {
    return { ...next, step: 'companion_detail' };
  }
  return next;
}

export function flowReducer(state: FlowState, action: FlowAction): FlowState {
  switch (action.type) {
    case 'choose_adopt':
      return state.step === 'path_choice' ? { ...state, step: 'adopt_list' } : state;
    case 'choose_invite':
      return state.step === 'path_choice' ? { ...state, step: 'invite_registration' } : state;
    case 'pick_companion':
      return state.step === 'adopt_list'
        ? { ...state, step: 'companion_detail', selectedId: action.id }
        : state;
    case 'select':
      return { ...state, step: 'companion_detail', selectedId: action.id };
    case 'deselect':
      return { ...state, step: 'adopt_list', selectedId: null };
    case 'want':
      return isOwned(state, action.id)
        ? state
        : { ...state, step: 'naming_certificate', selectedId: action.id };
    case 'close_certificate':
      return { ...state, step: 'adopt_list' };
    case 'back':
      return { ...state, step: 'path_choice', selectedId: null };
    case 'catalog':
      return withCatalog(state, action.catalog);
    case 'fallback':
      // The built-in catalog stands in only while no live one arrived.
      return state.source === 'trusted'
        ? state
        : { ...state, catalog: builtInCatalog(), source: 'fallback' };
    case 'owned':
      return { ...state, ownedCompanionIds: action.ids };
  }
}

// What choosing a path leads to: signed out, the shell asks for an account and the step stays.
export function pathChoiceOutcome(
  path: OnboardingPath,
  signedIn: boolean,
): { signInRequired: boolean; action: FlowAction | null } {
  if (!signedIn) {
    return { signInRequired: true, action: null };
  }
  return {
    signInRequired: false,
    action: { type: path === 'adopt' ? 'choose_adopt' : 'choose_invite' },
  };
}

// A path held across a sign-in, once a session exists: whether it is acknowledged and what
// the flow does with it. Returns null when the held path does not apply at this step.
export function resumeOutcome(
  state: FlowState,
  path: OnboardingPath,
): { action: FlowAction | null } | null {
  switch (state.step) {
    case 'path_choice':
      return { action: { type: path === 'adopt' ? 'choose_adopt' : 'choose_invite' } };
    case 'invite_registration':
      return path === 'invite' ? { action: null } : null;
    case 'companion_detail': {
      const selected = state.selectedId;
      if (path !== 'adopt' || selected === null || isOwned(state, selected)) {
        return null;
      }
      return { action: { type: 'want', id: selected } };
    }
    default:
      return null;
  }
}
