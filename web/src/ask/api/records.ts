// Closed schemas of what the assistant API exchanges.
import { z } from 'zod';

import { cursorSchema, turnFailureCodeSchema } from '../stream/messages';

const dateTime = z.iso.datetime({ offset: true });
const uuid = z.uuid();

export const TURN_STATUSES = [
  'queued', 'appending_user', 'responding', 'committing', 'completed', 'failed', 'cancelled',
] as const;
export const ACTIVE_TURN_STATUSES: ReadonlySet<string> = new Set(TURN_STATUSES.slice(0, 4));

export const turnSchema = z.strictObject({
  id: uuid,
  conversationId: uuid,
  operationId: uuid,
  status: z.enum(TURN_STATUSES),
  attempt: z.number().int().nonnegative(),
  safeErrorCode: turnFailureCodeSchema.nullable(),
  createdAt: dateTime,
  completedAt: dateTime.nullable(),
});
export type AssistantTurn = z.infer<typeof turnSchema>;

// The kinds' own fields are the conversation's to display, so the event stays open.
export const conversationEventSchema = z.looseObject({
  eventId: z.string().min(1).max(1_024),
  turnId: uuid,
  author: z.enum(['user', 'assistant']),
  content: z.string().max(128_000),
  createdAt: dateTime,
  kind: z.string().min(1),
});
export type ConversationEvent = z.infer<typeof conversationEventSchema>;

const turnOutcome = z
  .strictObject({
    turnId: uuid,
    status: z.enum(['stopped', 'failed']),
    attempt: z.number().int().nonnegative(),
    safeErrorCode: turnFailureCodeSchema.nullable(),
    createdAt: dateTime,
  })
  .refine(
    (outcome) => (outcome.status === 'stopped') === (outcome.safeErrorCode === 'turn_cancelled'),
    'a stopped turn, and only it, carries "turn_cancelled"',
  );

export const timelinePageSchema = z
  .strictObject({
    items: z
      .array(
        z.discriminatedUnion('type', [
          z.strictObject({ type: z.literal('event'), event: conversationEventSchema }),
          z.strictObject({ type: z.literal('turn_outcome'), outcome: turnOutcome }),
        ]),
      )
      .max(200),
    activeTurn: turnSchema.nullable(),
    activeTurnCursor: cursorSchema.nullable(),
    nextCursor: z.string().min(1).max(4_096).nullable(),
  })
  .refine((page) => (page.activeTurn === null) === (page.activeTurnCursor === null), 'active turn and cursor go together');
export type TimelinePage = z.infer<typeof timelinePageSchema>;

export const conversationSchema = z.strictObject({
  id: uuid,
  createdAt: dateTime.nullable(),
  updatedAt: dateTime.nullable(),
});

const quotaRule = z.strictObject({
  quotaKey: z.string().min(1),
  period: z.enum(['week', 'month']),
  resetsAt: dateTime,
});
export const usageStateSchema = z.discriminatedUnion('state', [
  z.strictObject({ version: z.literal(1), state: z.literal('available'), legacyDailyLimitActive: z.boolean() }),
  z.strictObject({
    version: z.literal(1),
    state: z.literal('exhausted'),
    resetsAt: dateTime,
    blockingRules: z.array(quotaRule).min(1).max(8),
  }),
  z.strictObject({ version: z.literal(1), state: z.literal('temporarily_unavailable'), recheckAt: dateTime.nullable() }),
]);
export type UsageState = z.infer<typeof usageStateSchema>;

const regionExtras = { clientIp: z.string().optional(), countryCode: z.string().optional() };
export const regionAvailabilitySchema = z.discriminatedUnion('regionAllowed', [
  z.strictObject({ regionAllowed: z.literal(true), reason: z.string().min(1), ...regionExtras }),
  z.strictObject({ regionAllowed: z.literal(false), reason: z.literal('ASK_REGION_UNAVAILABLE'), ...regionExtras }),
]);

export const turnDiagnosticsSchema = z.strictObject({
  turnId: uuid,
  status: z.enum(TURN_STATUSES),
  attempt: z.number().int().nonnegative(),
  eventCount: z.number().int().nonnegative(),
  lastEventType: z.string().nullable(),
});

const operationFields = {
  id: uuid,
  resultEventId: z.string().min(1).nullable(),
  replacementOperationId: uuid.nullable(),
};
export const actionOperationSchema = z.strictObject({
  operation: z.strictObject({
    ...operationFields,
    status: z.enum(['pending', 'applied', 'rejected', 'superseded']),
  }),
});
export const actionDecisionAnswerSchema = z.strictObject({
  operation: z.strictObject({ ...operationFields, status: z.enum(['applied', 'rejected', 'superseded']) }),
});

export const searchSettingsSchema = z.strictObject({
  automaticSearchEnabled: z.boolean(),
  webSearchAvailable: z.boolean(),
  circuitOpen: z.boolean(),
  activeProvider: z.enum(['openai', 'gemini', 'claude']).nullable(),
  dataRecipient: z
    .strictObject({ noticeVersion: z.number().int().positive(), recipient: z.string().min(1), accepted: z.boolean() })
    .nullable(),
});

export const turnLikeSchema = z.strictObject({ id: z.string().min(1), turnsId: uuid, createdAt: dateTime });
export const turnFeedbackSchema = z.strictObject({
  id: z.string().min(1),
  turnsId: uuid,
  type: z.string().min(1).max(30),
  content: z.string().max(128_000).nullable(),
  createdAt: dateTime,
});

export const progressSchema = z.strictObject({
  steps: z.array(z.strictObject({ name: z.string().min(1), state: z.string().min(1), at: dateTime })).max(64),
});

export const latestConversationSchema = z.strictObject({
  conversation: conversationSchema.nullable(),
  timeline: timelinePageSchema.nullable(),
});
export const turnAnswerSchema = z.strictObject({ turn: turnSchema });
export const turnWindowSchema = z.strictObject({
  turn: turnSchema,
  events: z.array(conversationEventSchema).max(200).optional(),
});
export const stopAnswerSchema = z.strictObject({
  result: z.enum(['stopped', 'commit_in_progress', 'already_terminal']),
  turn: turnSchema,
});
export const locationAnswerSchema = z.strictObject({ accepted: z.literal(true) });

// Request bodies.
export const MAX_MESSAGE_LENGTH = 32_000;
export const submitTurnBodySchema = z.strictObject({
  operationId: uuid,
  conversationId: uuid.nullable(),
  message: z.string().min(1).max(MAX_MESSAGE_LENGTH).refine((text) => text.trim() !== '', 'blank'),
  // A named zone: offsets are refused.
  timeZone: z.string().regex(/^[A-Za-z_]+(\/[A-Za-z0-9_+-]+)*$/),
  clientContext: z.strictObject({
    timeZone: z.string().min(1),
    location: z.looseObject({ status: z.string().min(1) }),
  }),
});
export const decisionBodySchema = z.discriminatedUnion('decision', [
  z.strictObject({ decision: z.literal('confirm') }),
  z.strictObject({ decision: z.literal('cancel') }),
  z.strictObject({ decision: z.literal('edit'), action: z.record(z.string(), z.unknown()) }),
]);
export const likeBodySchema = z.strictObject({ turns_id: uuid });
export const feedbackBodySchema = z.strictObject({
  turns_id: uuid,
  type: z.string().refine((text) => text.trim().length >= 1 && text.trim().length <= 30, '1 to 30 characters'),
  content: z.string().max(128_000).nullable(),
});
export const acknowledgementBodySchema = z.strictObject({
  noticeVersion: z.number().int().positive(),
  accepted: z.boolean(),
});
export const locationBodySchema = z.strictObject({ location: z.record(z.string(), z.unknown()) });
export const searchDecisionBodySchema = z.strictObject({ decision: z.enum(['approve', 'decline']) });
