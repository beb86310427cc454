// The scheduler's analytics messages, built in the pet window for the main window, which
// snake-cases their fields into analytics events (schedulerMessageSender sends them).
import type { Blocker, TriggerSource } from './decision';
import type { WellnessFrequency } from './thresholds';

export type InvitationFailure =
  | 'flow_rejected'
  | 'invitation_playback_failed'
  | 'invitation_prepare_failed'
  | 'playback_busy'
  | 'presentation_blocked'
  | 'resources_unavailable';

const ENTRY: Record<string, string> = {
  stretch: 'stretch',
  'drink-water': 'drink',
  'co-breathe': 'co_breathe',
};

const ANALYTICS_FREQUENCY: Record<WellnessFrequency, string> = {
  less: 'less_often',
  balanced: 'balanced',
  more: 'more_often',
};

export function analyticsFrequency(frequency: WellnessFrequency): string {
  return ANALYTICS_FREQUENCY[frequency];
}

export const analyticsEntry = (eventId: string) => ENTRY[eventId] ?? eventId.replace(/-/g, '_');
export const analyticsSource = (source: TriggerSource) => source.replace(/-/g, '_');
export const analyticsBlocker = (blocker: Blocker | null) => blocker?.replace(/-/g, '_') ?? null;

export type SchedulerMessage =
  | { kind: 'invitation-triggered'; eventId: string; requestId: string; triggerSource: string }
  | { kind: 'invitation-requested'; requestId: string }
  | { kind: 'invitation-failed'; reason: InvitationFailure; requestId: string }
  | {
      kind: 'bubble-view';
      bubbleDurationMs: number;
      entry: string;
      firstOrRepeat: 'first' | 'repeat';
      frequency: string;
      requestId: string;
    }
  | { kind: 'bubble-click'; entry: string };

export const schedulerMessages = {
  triggered: (eventId: string, requestId: string, source: TriggerSource): SchedulerMessage => ({
    kind: 'invitation-triggered',
    eventId,
    requestId,
    triggerSource: analyticsSource(source),
  }),
  requested: (requestId: string): SchedulerMessage => ({ kind: 'invitation-requested', requestId }),
  failed: (reason: InvitationFailure, requestId: string): SchedulerMessage => ({
    kind: 'invitation-failed',
    reason,
    requestId,
  }),
  bubbleView: (
    eventId: string,
    requestId: string,
    bubbleDurationMs: number,
    first: boolean,
    frequency: WellnessFrequency,
  ): SchedulerMessage => ({
    kind: 'bubble-view',
    bubbleDurationMs,
    entry: analyticsEntry(eventId),
    firstOrRepeat: first ? 'first' : 'repeat',
    frequency: analyticsFrequency(frequency),
    requestId,
  }),
  bubbleClick: (eventId: string): SchedulerMessage => ({ kind: 'bubble-click', entry: analyticsEntry(eventId) }),
};
