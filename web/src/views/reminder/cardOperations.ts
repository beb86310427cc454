// The operations one card action commits: one per reminder on the card, in the card's order.
import type { DeliveryPresentation } from './presentation';

export type CardAction = 'ok' | 'snooze' | 'auto_dismiss';

export const SNOOZE_OFFSET_MS = 300_000;

export interface CardOperation {
  readonly operationId: string;
  readonly reminderId: string;
  readonly actor: { readonly kind: 'user'; readonly actorRef: null };
  readonly kind: 'acknowledge' | 'snooze';
  readonly baseScheduleGeneration: number;
  readonly triggerAt?: string;
}

export function cardOperations(
  presentation: DeliveryPresentation,
  action: CardAction,
  nowMs: number,
  newId: () => string = () => crypto.randomUUID(),
): CardOperation[] {
  // ISO text in UTC with milliseconds and the suffix Z.
  const snoozedUntil = new Date(nowMs + SNOOZE_OFFSET_MS).toISOString();
  return presentation.reminders.map((reminder) => {
    const base = {
      operationId: newId(),
      reminderId: reminder.id,
      actor: { kind: 'user', actorRef: null } as const,
      baseScheduleGeneration: reminder.scheduleGeneration,
    };
    return action === 'snooze'
      ? { ...base, kind: 'snooze', triggerAt: snoozedUntil }
      : { ...base, kind: 'acknowledge' };
  });
}

// The analytics' name for how a card was answered.
export function clearMethod(action: CardAction): 'ok' | 'later' | 'delay' {
  switch (action) {
    case 'ok':
      return 'ok';
    case 'snooze':
      return 'later';
    case 'auto_dismiss':
      return 'delay';
  }
}
