// The reminder card's report of a delivery action, turned into the analytics event
// "reminder_delivery_action". Only the card (and the native side) may report one.
import { z } from 'zod';

export const ACTION_RECORDED_EVENT = 'reminder://action-recorded';
export const SYNC_REQUESTED_EVENT = 'reminder://sync-requested';

const actionPayload = z.strictObject({
  action: z.enum(['ok', 'snooze', 'auto_dismiss']),
  memberCount: z.number().int().positive(),
  tutorial: z.boolean(),
});

const ACTION_SENDERS: ReadonlySet<string> = new Set(['reminder', 'native']);
// Ask sends a request when an answer changed a reminder; the main window's own pages may too.
const SYNC_SENDERS: ReadonlySet<string> = new Set(['reminder', 'ask', 'main', 'native']);

export function mayRequestSync(source: string): boolean {
  return SYNC_SENDERS.has(source);
}

export type Track = (name: string, properties: Record<string, unknown>) => void;

// Tracks a valid report; anything else is ignored with a warning.
export function recordDeliveryAction(
  payload: unknown,
  source: string,
  track: Track,
  warn: (...data: unknown[]) => void = console.warn,
): boolean {
  const parsed = actionPayload.safeParse(payload);
  if (!ACTION_SENDERS.has(source) || !parsed.success) {
    warn('[reminders] ignored invalid action analytics payload', { source, payload });
    return false;
  }
  track('reminder_delivery_action', {
    action: parsed.data.action,
    member_count: parsed.data.memberCount,
    tutorial: parsed.data.tutorial,
  });
  return true;
}
