// Presentations for the card's tests.
import type { CardReminder, DeliveryPresentation } from './presentation';

export const IDS = {
  a: '11111111-1111-4111-8111-111111111111',
  b: '22222222-2222-4222-8222-222222222222',
  c: '33333333-3333-4333-8333-333333333333',
  run: '44444444-4444-4444-8444-444444444444',
} as const;

export function cardReminder(
  id: string,
  content: string,
  triggerAt = '2026-12-17T10:00:00.000Z',
  generation = 1,
): CardReminder {
  return {
    id,
    content,
    triggerAt,
    scheduleGeneration: generation,
    acknowledgedScheduleGeneration: null,
    source: { kind: 'quick_create', sourceRef: null, originPetId: null },
    createdAt: '2026-12-17T09:00:00.000Z',
    updatedAt: '2026-12-17T09:00:00.000Z',
  };
}

export function presentation(over: Partial<DeliveryPresentation> = {}): DeliveryPresentation {
  return {
    accountId: 'acct',
    accountEpoch: 1,
    reminders: [cardReminder(IDS.a, 'Stretch'), cardReminder(IDS.b, 'Drink water')],
    autoDismissAtMs: null,
    withPet: false,
    petArtwork: null,
    tutorial: false,
    tutorialId: null,
    ...over,
  };
}

export function tutorialPresentation(): DeliveryPresentation {
  return presentation({
    reminders: [cardReminder(IDS.c, 'Take a quick stretch!')],
    autoDismissAtMs: Date.now() + 1000,
    tutorial: true,
    tutorialId: IDS.run,
  });
}
