// The scheduler's analytics messages, sent from the pet window to the main window, which
// snake-cases their fields into analytics events.
import { emitTo } from '../../frame/bridge';
import { analyticsFrequency } from '../../main/settingsControls';
import { WELLNESS_ANALYTICS_EVENT } from '../overlay/wellnessAnalytics';
import type { Blocker, TriggerSource } from './decision';
import type { ReportMessage } from './reports';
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

const FAILURE_LOGS: Record<SchedulerMessage['kind'] | ReportMessage['kind'], string> = {
  'resources-ready': '[analytics] failed to report Wellness resources',
  'scheduler-snapshot': '[analytics] failed to report Wellness scheduler snapshot',
  'invitation-triggered': '[analytics] failed to report Wellness invitation trigger',
  'invitation-requested': '[analytics] failed to report Wellness invitation request',
  'invitation-failed': '[analytics] failed to report Wellness invitation failure',
  'bubble-view': '[analytics] failed to forward Wellness Bubble view',
  'bubble-click': '[analytics] failed to forward Wellness click',
};

// A failed send is logged and changes nothing.
export function sendSchedulerMessage(message: SchedulerMessage | ReportMessage): void {
  emitTo('main', WELLNESS_ANALYTICS_EVENT, message).catch((error: unknown) =>
    console.warn(FAILURE_LOGS[message.kind], error),
  );
}
