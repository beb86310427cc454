// The permission the double-Shift shortcut needs: the step before a tutorial and the one-time
// daily prompt. On this desktop the permission is whether global key events can be watched.
import type { StorageArea } from '../../frame/storage';
import {
  type PermissionHistory,
  readPermissionHistory,
  updatePermissionHistory,
} from './permissionHistory';

export type PromptSource = 'tutorial' | 'daily';

export const PERMISSION_RECHECK_MS = 1000;
export const OPEN_PERMISSIONS_FAILED =
  'messages.useShortcutPermission.couldNotOpenSystemPermissionsTryAgain';

export interface PermissionDeps {
  // get_ask_shortcut_permission; `prompt` asks the system for the permission as well.
  check(prompt: boolean): Promise<boolean>;
  track(name: string, properties?: Record<string, unknown>): void;
  area?: StorageArea;
}

export async function permissionGranted(deps: PermissionDeps): Promise<boolean> {
  try {
    return await deps.check(false);
  } catch {
    return false;
  }
}

// Counts an opening of the prompt and reports it.
export function notePromptOpened(deps: PermissionDeps, source: PromptSource): PermissionHistory {
  const history = updatePermissionHistory(
    { viewCount: readPermissionHistory(deps.area).viewCount + 1 },
    deps.area,
  );
  deps.track('superpower_shift_authorization', { source, view_count: history.viewCount });
  return history;
}

// The step before the tutorial: true passes. Only the first tutorial ever may open the prompt;
// `openPrompt` answers how it was closed.
export async function runPermissionStep(
  deps: PermissionDeps,
  petId: string,
  openPrompt: (source: PromptSource) => Promise<boolean>,
): Promise<boolean> {
  const granted = await permissionGranted(deps);
  if (readPermissionHistory(deps.area).tutorialPetId !== null) {
    return true;
  }
  updatePermissionHistory({ tutorialPetId: petId }, deps.area);
  return granted ? true : openPrompt('tutorial');
}

export interface DailyPromptFacts {
  readonly automaticPromptsAllowed: boolean;
  readonly promptOpen: boolean;
  readonly activePetId: string | null;
  readonly switchedPetsWhileSignedIn: boolean;
  // has_shown_assistant_tutorial for the account; null when not asked.
  readonly tutorialShown: boolean | null;
  readonly windowVisibleAndFocused: boolean;
  readonly granted: boolean;
}

export function dailyPromptDue(history: PermissionHistory, facts: DailyPromptFacts): boolean {
  if (
    history.switchPromptShown ||
    !facts.automaticPromptsAllowed ||
    facts.promptOpen ||
    facts.activePetId === null ||
    facts.activePetId === history.tutorialPetId ||
    !facts.windowVisibleAndFocused ||
    facts.granted
  ) {
    return false;
  }
  return (
    history.tutorialPetId !== null ||
    (facts.switchedPetsWhileSignedIn && facts.tutorialShown === true)
  );
}
