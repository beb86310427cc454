// What holds an invitation back right now: the first matching row wins.
import type { TimerState } from './activityTimer';
import type { Thresholds } from './thresholds';

export type Phase = 'blocked' | 'waiting' | 'showing' | 'ready';
export type Blocker =
  | 'disabled'
  | 'pet-hidden'
  | 'wellness-session'
  | 'resources-pending'
  | 'sleep-period'
  | 'system-paused'
  | 'bubble-visible'
  | 'reminder-visible'
  | 'reminder-imminent'
  | 'first-bubble-delay'
  | 'activity-threshold'
  | 'invitation-retry'
  | 'pet-transition';
export type TriggerSource = 'first-bubble' | 'continuous-active' | 'fallback';

export interface Decision {
  readonly phase: Phase;
  readonly blocker: Blocker | null;
  readonly progressMs: number;
  readonly thresholdMs: number;
  readonly triggerSource: TriggerSource | null;
}

export interface DecisionInputs {
  readonly wellnessEnabled: boolean;
  readonly updatePromptOnly: boolean;
  readonly petHidden: boolean;
  readonly sessionActive: boolean;
  readonly mediaReady: boolean;
  readonly insideSleepWindow: boolean;
  readonly bubbleUp: boolean;
  readonly reminderVisible: boolean;
  // Milliseconds until the next reminder, or null when none is planned.
  readonly reminderDueInMs: number | null;
  readonly bubbleShownBefore: boolean;
  readonly stopwatchMs: number;
  readonly firstBubbleDelayMs: number;
  readonly timer: TimerState;
  readonly thresholds: Thresholds;
  readonly retryGateAhead: boolean;
  readonly inAlertPose: boolean;
}

const REMINDER_MARGIN_MS = 60_000;

const held = (phase: Phase, blocker: Blocker): Decision => ({
  phase,
  blocker,
  progressMs: 0,
  thresholdMs: 0,
  triggerSource: null,
});

export function decide(inputs: DecisionInputs): Decision {
  const { timer } = inputs;
  if (!inputs.wellnessEnabled || inputs.updatePromptOnly) return held('blocked', 'disabled');
  if (inputs.petHidden) return held('blocked', 'pet-hidden');
  if (inputs.sessionActive) return held('blocked', 'wellness-session');
  if (!inputs.mediaReady) return held('blocked', 'resources-pending');
  if (inputs.insideSleepWindow) return held('blocked', 'sleep-period');
  if (timer.systemState !== 'active') return held('blocked', 'system-paused');
  if (inputs.bubbleUp) return held('showing', 'bubble-visible');
  if (inputs.reminderVisible) return held('blocked', 'reminder-visible');
  const due = inputs.reminderDueInMs;
  if (due !== null && due > 0 && due <= REMINDER_MARGIN_MS) return held('blocked', 'reminder-imminent');

  let source: TriggerSource;
  let progressMs: number;
  let thresholdMs: number;
  if (!inputs.bubbleShownBefore) {
    source = 'first-bubble';
    progressMs = inputs.stopwatchMs;
    thresholdMs = inputs.firstBubbleDelayMs;
    if (progressMs < thresholdMs) {
      return { phase: 'waiting', blocker: 'first-bubble-delay', progressMs, thresholdMs, triggerSource: source };
    }
  } else {
    const fallback = timer.strategy === 'fallback';
    source = fallback ? 'fallback' : 'continuous-active';
    progressMs = fallback ? timer.fallbackElapsedMs : timer.continuousActiveMs;
    thresholdMs = fallback ? inputs.thresholds.fallbackMs : inputs.thresholds.continuousActiveMs;
    if (timer.lastSampleAtMs === null || progressMs < thresholdMs) {
      return { phase: 'waiting', blocker: 'activity-threshold', progressMs, thresholdMs, triggerSource: source };
    }
  }
  const passed = { progressMs, thresholdMs, triggerSource: source };
  if (inputs.retryGateAhead) return { phase: 'waiting', blocker: 'invitation-retry', ...passed };
  if (!inputs.inAlertPose) return { phase: 'blocked', blocker: 'pet-transition', ...passed };
  return { phase: 'ready', blocker: null, ...passed };
}
