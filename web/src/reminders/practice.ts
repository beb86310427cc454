// The reminder tutorial's practice reminder between the windows: the main window begins it and
// tells the pet, whose prompt the user submits; the native side says when it was answered.
import { errorText, invoke as bridgeInvoke } from '../frame/bridge';
import type { Invoke } from './nativeClient';

// main → pet, no payload: a practice was begun and its prompt may be opened.
export const TUTORIAL_BEGUN_EVENT = 'reminder://tutorial-begun';
// native → every window: Okay on the practice card; the payload is the tutorial id.
export const PRACTICE_COMPLETED_EVENT = 'reminder://tutorial-practice-completed';

// What the pet's prompt needs: the tutorial it submits, or none when the entry led elsewhere.
export async function openPracticePrompt(invoke: Invoke = bridgeInvoke): Promise<string | null> {
  const entry = (await invoke('open_reminder_entry')) as { kind?: unknown; tutorialId?: unknown } | null;
  return entry?.kind === 'tutorial' && typeof entry.tutorialId === 'string' ? entry.tutorialId : null;
}

export function submitPracticePrompt(tutorialId: string, invoke: Invoke = bridgeInvoke): Promise<unknown> {
  return invoke('submit_reminder_tutorial_prompt', { tutorialId });
}

export interface PracticeStart {
  accountId: string;
  // A hand-off the main window has not opened yet is opened by this start.
  handoff: { runId: string; opened: boolean } | null;
}

// Begins the practice from the main window (which the native side then hides) and tells the
// pet. Answers the tutorial id; a refusal ("sign in before…") is the error's text.
export async function beginPractice(
  { accountId, handoff }: PracticeStart,
  invoke: Invoke = bridgeInvoke,
  tellPet: () => Promise<void>,
): Promise<string> {
  if (handoff !== null && !handoff.opened) {
    await invoke('mark_reminder_tutorial_opened', { accountId, runId: handoff.runId }).catch(
      (error: unknown) => console.warn('[reminders] failed to mark the reminder guide opened', errorText(error)),
    );
  }
  const tutorialId = await invoke('begin_reminder_tutorial');
  if (typeof tutorialId !== 'string') {
    throw new Error('begin_reminder_tutorial answered no tutorial id');
  }
  await tellPet();
  return tutorialId;
}
