// The scheduler's native inputs: the system's lock and sleep state, and the reminders' timing.
// Each subscribes first and then reads, so a change during the read wins.
import { followState, invoke, type ListenerScope } from '../../frame/bridge';
import type { ReminderTiming } from './invitationScheduler';

interface StateSink {
  setSystemState(state: unknown): void;
  setReminderTiming(timing: ReminderTiming): void;
}

export const SYSTEM_STATE_EVENT = 'wellness://system-state-changed';
export const REMINDER_TIMING_EVENT = 'reminder://timing-changed';

// Anything but the two fields in their types reads as "nothing planned, nothing shown".
export function readReminderTiming(payload: unknown): ReminderTiming {
  if (typeof payload !== 'object' || payload === null) {
    return { nextTriggerAtMs: null, deliveryVisible: false };
  }
  const { nextTriggerAt, deliveryVisible } = payload as Record<string, unknown>;
  const at = typeof nextTriggerAt === 'string' ? Date.parse(nextTriggerAt) : Number.NaN;
  return {
    nextTriggerAtMs: Number.isFinite(at) ? at : null,
    deliveryVisible: deliveryVisible === true,
  };
}

// A failed read leaves the last known state.
export function followSystemState(scope: ListenerScope, sink: StateSink): void {
  followState<unknown>(scope, {
    event: SYSTEM_STATE_EVENT,
    failure: 'failed to listen for system state',
    onChange: (record) => sink.setSystemState(record.payload),
    read: () => invoke('get_wellness_system_state'),
    onState: (state) => sink.setSystemState(state),
  }).catch((error: unknown) => console.warn('[wellness] failed to read the system state', error));
}

// While the reminders cannot answer, none is planned and none is shown.
export function followReminderTiming(scope: ListenerScope, sink: StateSink): void {
  followState<unknown>(scope, {
    event: REMINDER_TIMING_EVENT,
    onChange: (record) => sink.setReminderTiming(readReminderTiming(record.payload)),
    read: () => invoke('get_reminder_timing_state'),
    onState: (state) => sink.setReminderTiming(readReminderTiming(state)),
  }).catch((error: unknown) => console.warn('[wellness] failed to read the reminder timing', error));
}
