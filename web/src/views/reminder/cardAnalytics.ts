// What a change of presentation tells the analytics: the old card covered by a new group, or
// left to expire; and a new card shown.
import { type DeliveryPresentation, hasMemberNotIn, sharesMember } from './presentation';

export interface CardEvent {
  readonly event: 'reminder_clear' | 'reminder_event_show';
  readonly properties: Readonly<Record<string, unknown>>;
}

// `cleared`: the old card's answer was already counted.
export function changeEvents(
  previous: DeliveryPresentation | null,
  next: DeliveryPresentation | null,
  cleared: boolean,
  nowMs: number,
): CardEvent[] {
  const events: CardEvent[] = [];
  const g = previous;
  if (g !== null && !g.tutorial && !cleared) {
    const sameAccount =
      next !== null && next.accountId === g.accountId && next.accountEpoch === g.accountEpoch;
    if (next !== null && !next.tutorial && sameAccount && !sharesMember(g, next)) {
      events.push({ event: 'reminder_clear', properties: { method: 'cover' } });
    } else if (next === null && g.autoDismissAtMs !== null && nowMs >= g.autoDismissAtMs) {
      events.push({ event: 'reminder_clear', properties: { method: 'delay' } });
    }
  }
  if (next !== null && !next.tutorial) {
    const comparable = g !== null && !g.tutorial;
    if (!comparable || !sharesMember(g, next) || hasMemberNotIn(next, g)) {
      events.push({ event: 'reminder_event_show', properties: { event_number: next.reminders.length } });
    }
  }
  return events;
}
