// The run's state as the native run machine publishes it, checked strictly, and the rule that
// keeps late or reordered deliveries from moving the screen backwards.
import { z } from 'zod';

export const TUTORIAL_STATE_EVENT = 'assistant-tutorial://state';
export const GET_TUTORIAL_COMMAND = 'get_assistant_tutorial';
export const TUTORIAL_ACTION_COMMAND = 'assistant_tutorial_action';

export const TUTORIAL_STEPS = [
  'preparing',
  'summon',
  'ask-typing',
  'ask-input',
  'thinking',
  'answer',
  'next',
  'guide',
  'reminder-typing',
  'reminder-input',
  'reminder',
  'returning',
  'complete',
  'completed',
  'skipped',
] as const;
export type TutorialStep = (typeof TUTORIAL_STEPS)[number];

export type TutorialAction =
  | 'ready'
  | 'got-it'
  | 'summon'
  | 'typed'
  | 'enter'
  | 'next'
  | 'skip'
  | 'escape'
  | 'interrupted';

const filled = z.string().min(1);

export const tutorialSnapshotSchema = z.strictObject({
  version: z.literal(1),
  runEpoch: z.number().int().positive().max(Number.MAX_SAFE_INTEGER),
  runId: z.string().uuid(),
  step: z.enum(TUTORIAL_STEPS),
  target: z.strictObject({
    accountId: filled,
    petId: filled,
    petName: filled,
    petPronoun: z.enum(['he', 'she', 'they']),
    sittingImage: filled,
    frontImage: filled,
    lowerLeftImage: filled,
    sittingVideo: filled,
    frontVideo: filled,
    lowerLeftVideo: filled,
  }),
});
export type TutorialSnapshot = z.infer<typeof tutorialSnapshotSchema>;

export function stepIndex(step: TutorialStep): number {
  return TUTORIAL_STEPS.indexOf(step);
}

// The snapshot to show after `incoming` arrives: the same run never moves back, another run
// wins only with a larger epoch.
export function mergeSnapshot(
  current: TutorialSnapshot | null,
  incoming: TutorialSnapshot,
): TutorialSnapshot | null {
  if (current === null) {
    return incoming;
  }
  if (incoming.runId === current.runId) {
    return stepIndex(incoming.step) < stepIndex(current.step) ? current : incoming;
  }
  return incoming.runEpoch > current.runEpoch ? incoming : current;
}

// Where a skip or Escape left the tour, for the analytics.
export function skipEntry(step: TutorialStep): string {
  switch (step) {
    case 'summon':
      return 'intro';
    case 'next':
      return 'next';
    case 'ask-typing':
    case 'ask-input':
    case 'thinking':
    case 'answer':
      return 'ask';
    case 'reminder-typing':
    case 'reminder-input':
    case 'reminder':
      return 'reminder';
    case 'returning':
    case 'complete':
      return 'ok';
    default:
      return 'skip';
  }
}

export interface TutorialAnalytics {
  readonly event: string;
  readonly properties: Readonly<Record<string, string>>;
}

// The analytics an applied action reports; none for the others.
export function analyticsFor(
  action: TutorialAction,
  step: TutorialStep,
  method: 'enter' | 'submit_button' = 'enter',
): TutorialAnalytics | null {
  switch (action) {
    case 'summon':
      return { event: 'superpower_tutorial_intro', properties: { method: 'click_pet' } };
    case 'enter':
      if (step === 'ask-input') {
        return { event: 'superpower_tutorial_ask', properties: {} };
      }
      return step === 'reminder-input'
        ? { event: 'superpower_tutorial_reminder', properties: { method } }
        : null;
    case 'next':
      return { event: 'superpower_tutorial_next', properties: {} };
    case 'skip':
    case 'escape':
      return { event: 'superpower_tutorial_skip', properties: { entry: skipEntry(step) } };
    default:
      return null;
  }
}
