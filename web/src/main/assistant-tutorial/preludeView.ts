// What the tutorial prelude shows and what it is built from: its stages, the facts it follows,
// the candidate it offers, its view and texts, and the steps it takes through the rest of the app.
import type { UiText } from '../../frame/i18n';
import type { TutorialSnapshot } from '../../views/assistant-tutorial/snapshot';
import type { RunWatcher } from './runWatch';
import type { PermissionDeps, PromptSource } from './shortcutPermission';
import type { PetPronoun, StartOutcome, StartRequest } from './startTutorial';

export type PreludeStage = 'gmail' | 'shortcut' | 'handoff';
export type PreludeMode = 'auto' | 'replay';

export interface PreludePet {
  readonly id: string;
  readonly name: string;
  readonly pronoun: PetPronoun;
}

export interface PreludeFacts {
  readonly enabled: boolean;
  readonly accountId: string | null;
  readonly activePet: PreludePet | null;
  // The account's pets the tutorial can be given to, in the home's order; the automatic prelude
  // takes the first whose tutorial media are on disk, the active pet before the others.
  readonly pets: readonly PreludePet[];
  readonly assistantAvailable: boolean;
}

export interface Candidate {
  readonly accountId: string;
  readonly key: string;
  readonly mode: PreludeMode;
  readonly pet: PreludePet;
  readonly stage: PreludeStage | null;
}

export interface PreludeView {
  readonly candidate: Candidate | null;
  readonly busy: boolean;
  readonly connecting: boolean;
  readonly error: UiText;
  readonly prompt: PromptSource | null;
  readonly promptError: UiText;
  readonly run: TutorialSnapshot | null;
}

export const PRELUDE_TEXTS = {
  couldNotPrepare: 'messages.useAssistantTutorialPrelude.couldNotPrepareTheTutorialTryAgain',
  couldNotConnectGmail: 'messages.useAssistantTutorialPrelude.couldNotConnectGmailTryAgain',
  petChanged: 'messages.useAssistantTutorialPrelude.theCurrentPetChangedReplayTheTutorial',
  stillPreparing: 'messages.useAssistantTutorialPrelude.theTutorialIsStillPreparingTryAgain',
  couldNotStart: 'messages.useAssistantTutorialPrelude.couldNotStartTheTutorialTryAgain',
  resourcesNotReady:
    'messages.useAssistantTutorialPrelude.theCurrentPetSAssistantTutorialResources',
  couldNotClose: 'messages.useAssistantTutorial.couldNotCloseTheTutorialPressEsc',
  connectionUnavailable:
    'messages.useAssistantTutorial.tutorialConnectionUnavailablePleaseTryAgain',
  permissionError: 'assistantUpdate.shortcutPermissionError',
} as const;

export interface PreludeDeps {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  gmailConnected(signal: AbortSignal): Promise<boolean>;
  connectGmail(signal: AbortSignal): Promise<void>;
  permission: PermissionDeps;
  start(request: StartRequest): Promise<StartOutcome>;
  switchActivePet(petId: string): Promise<void>;
  track(name: string, properties?: Record<string, unknown>): void;
  watch(onChange: (run: TutorialSnapshot) => void, onFailed: () => void): RunWatcher;
  // A run of the signed-in account completed: the main window goes back to its pet page.
  onRunCompleted(): void;
  // Whether the main window is visible and focused, for the daily prompt.
  windowFocused(): boolean;
}

export const EMPTY_VIEW: PreludeView = {
  candidate: null,
  busy: false,
  connecting: false,
  error: null,
  prompt: null,
  promptError: null,
  run: null,
};

export function preludeKey(accountId: string, petId: string): string {
  return `${encodeURIComponent(accountId)}:${petId}`;
}
