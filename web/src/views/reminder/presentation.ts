// The card's presentation as the native side sends it, checked strictly (its reminders with the
// same schema as everywhere else in the interface, so the card shows the same normalised text),
// and how two presentations compare: the same card (identity) and the same reminders (members).
import { z } from 'zod';

import { reminderSchema } from '../../reminders/schemas';

export const DELIVERY_CHANGED_EVENT = 'reminder://delivery-changed';

const uuid = z.string().uuid();
const count = z.number().int().nonnegative().max(Number.MAX_SAFE_INTEGER);

export const deliveryPresentationSchema = z.strictObject({
  accountId: z.string().min(1),
  accountEpoch: count,
  reminders: z.array(reminderSchema),
  autoDismissAtMs: z.number().int().positive().max(Number.MAX_SAFE_INTEGER).nullable(),
  withPet: z.boolean(),
  petArtwork: z
    .strictObject({
      kind: z.literal('video'),
      key: z.string().min(1),
      source: z.string().min(1),
      isLocal: z.boolean(),
    })
    .nullable(),
  tutorial: z.boolean(),
  tutorialId: uuid.nullable(),
});

export type DeliveryPresentation = z.infer<typeof deliveryPresentationSchema>;
export type CardReminder = DeliveryPresentation['reminders'][number];

// { ok: false } for a payload that must not be applied.
export function readPresentation(
  payload: unknown,
): { ok: true; value: DeliveryPresentation | null } | { ok: false } {
  if (payload === null) {
    return { ok: true, value: null };
  }
  const parsed = deliveryPresentationSchema.safeParse(payload);
  return parsed.success ? { ok: true, value: parsed.data } : { ok: false };
}

export function presentationIdentity(p: DeliveryPresentation | null): string {
  if (p === null) {
    return '';
  }
  return JSON.stringify([
    p.accountId,
    p.accountEpoch,
    p.tutorialId,
    p.reminders.map((r) => [r.id, r.scheduleGeneration]),
  ]);
}

// The scope of the pet inside the card: one account epoch and one tutorial.
export function petScope(p: DeliveryPresentation): string {
  return JSON.stringify([p.accountId, p.accountEpoch, p.tutorialId]);
}

function memberKeys(p: DeliveryPresentation): Set<string> {
  return new Set(p.reminders.map((r) => `${r.id}#${r.scheduleGeneration}`));
}

export function sharesMember(a: DeliveryPresentation, b: DeliveryPresentation): boolean {
  const keys = memberKeys(a);
  return b.reminders.some((r) => keys.has(`${r.id}#${r.scheduleGeneration}`));
}

export function hasMemberNotIn(p: DeliveryPresentation, other: DeliveryPresentation): boolean {
  const keys = memberKeys(other);
  return p.reminders.some((r) => !keys.has(`${r.id}#${r.scheduleGeneration}`));
}
