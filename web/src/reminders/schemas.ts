// The interface's own checks of every reminder record that crosses it: native answers, server
// answers and operations before they are committed or sent. Every object is closed; a
// reminder's text is normalised on the way through, so both sides receive the same text.
import { z } from 'zod';

import { normalizeContent } from './content';

const UUID_TEXT = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

const id = z.string().regex(UUID_TEXT, 'must be a UUID');
const generation = z.number().int().positive();
const dateTime = z.iso.datetime({ offset: true });
const reference = z.string().trim().min(1).max(512);
// Absent and null read the same.
const orNull = <T extends z.ZodType>(schema: T) =>
  schema.nullish().transform((value) => value ?? null);

const content = z
  .string()
  .transform(normalizeContent)
  .refine((text) => text !== '', 'reminder content is required');

export const sourceSchema = z.strictObject({
  kind: z.enum(['quick_create', 'ask', 'provider', 'other']),
  sourceRef: orNull(reference),
  originPetId: orNull(id),
});

export const actorSchema = z.strictObject({
  kind: z.enum(['user', 'ai', 'system']),
  actorRef: reference.nullable(),
});

const ACKNOWLEDGED_ELSEWHERE = 'acknowledgment must target the current schedule generation';

function acknowledgesCurrent(record: {
  scheduleGeneration: number;
  acknowledgedScheduleGeneration: number | null;
}): boolean {
  return (
    record.acknowledgedScheduleGeneration === null ||
    record.acknowledgedScheduleGeneration === record.scheduleGeneration
  );
}

export const revisionSchema = z
  .strictObject({
    content,
    triggerAt: dateTime,
    scheduleGeneration: generation,
    acknowledgedScheduleGeneration: orNull(generation),
  })
  .refine(acknowledgesCurrent, ACKNOWLEDGED_ELSEWHERE);

export const reminderSchema = z
  .strictObject({
    id,
    content,
    triggerAt: dateTime,
    scheduleGeneration: generation,
    acknowledgedScheduleGeneration: orNull(generation),
    source: sourceSchema,
    createdAt: dateTime,
    updatedAt: dateTime,
  })
  .refine(acknowledgesCurrent, ACKNOWLEDGED_ELSEWHERE);

const ACTIONS = ['create', 'edit', 'acknowledge', 'snooze', 'delete'] as const;

export const modificationRecordSchema = z
  .strictObject({
    operationId: id,
    reminderId: id,
    action: z.enum(ACTIONS),
    actor: actorSchema,
    result: orNull(revisionSchema),
    createdAt: dateTime,
  })
  .superRefine((record, context) => {
    if (record.action === 'delete' && record.result !== null) {
      context.addIssue({ code: 'custom', message: 'delete modifications cannot have a resulting revision' });
    } else if (record.action !== 'delete' && record.result === null) {
      context.addIssue({ code: 'custom', message: 'non-delete modifications require a resulting revision' });
    }
  });

const addressed = { operationId: id, reminderId: id, actor: actorSchema };

export const operationSchema = z.discriminatedUnion('kind', [
  z.strictObject({
    kind: z.literal('create'),
    ...addressed,
    content,
    triggerAt: dateTime,
    source: sourceSchema,
    acknowledgeOnCreate: z.boolean().optional(),
  }),
  z
    .strictObject({
      kind: z.literal('edit'),
      ...addressed,
      content: content.optional(),
      triggerAt: dateTime.optional(),
    })
    .refine(
      (edit) => edit.content !== undefined || edit.triggerAt !== undefined,
      'edit must change content or triggerAt',
    ),
  z.strictObject({
    kind: z.literal('acknowledge'),
    ...addressed,
    baseScheduleGeneration: generation,
  }),
  z.strictObject({
    kind: z.literal('snooze'),
    ...addressed,
    baseScheduleGeneration: generation,
    triggerAt: dateTime,
  }),
  z.strictObject({ kind: z.literal('delete'), ...addressed }),
]);

export const operationResultSchema = z.strictObject({
  operationId: id,
  reminderId: id,
  outcome: z.enum(['applied', 'stale_generation', 'deleted']),
  replayed: z.boolean(),
  currentScheduleGeneration: generation.nullable(),
});

export const snapshotSchema = z.strictObject({
  reminders: z.array(reminderSchema),
  modificationRecords: z.array(modificationRecordSchema),
});

export const operationAnswerSchema = z.strictObject({
  result: operationResultSchema,
  snapshot: snapshotSchema,
});

export const accountStateSchema = z.strictObject({
  reminders: z.record(z.string(), reminderSchema),
  pendingOperations: z.array(operationSchema),
  modificationRecords: z.array(modificationRecordSchema),
  delivery: z.strictObject({
    visible: z.array(z.strictObject({ reminderId: id, scheduleGeneration: generation })),
    autoDismissAtMs: z.number().int().positive().nullable(),
  }),
  tutorialHandoff: orNull(z.strictObject({ runId: id, opened: z.boolean() })),
});

export const syncReplySchema = z.strictObject({
  account: accountStateSchema,
  conflictOutcome: z.enum(['recreated', 'deletion_won']).nullable(),
});

export type ReminderOperation = z.output<typeof operationSchema>;
export type ReminderOperationInput = z.input<typeof operationSchema>;
export type ReminderOperationResult = z.output<typeof operationResultSchema>;
export type ReminderSnapshot = z.output<typeof snapshotSchema>;
export type ReminderOperationAnswer = z.output<typeof operationAnswerSchema>;
export type ReminderAccountState = z.output<typeof accountStateSchema>;
export type ReminderSyncReply = z.output<typeof syncReplySchema>;
export type ConflictOutcome = NonNullable<ReminderSyncReply['conflictOutcome']>;

// The record as checked, or an error naming the first problem.
export function checked<T extends z.ZodType>(schema: T, value: unknown, what: string): z.output<T> {
  const result = schema.safeParse(value);
  if (!result.success) {
    const issue = result.error.issues[0];
    const where = issue?.path.length ? ` at ${issue.path.join('.')}` : '';
    throw new Error(`invalid ${what}${where}: ${issue?.message ?? 'unreadable'}`);
  }
  return result.data;
}
