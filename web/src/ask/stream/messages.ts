// Closed schemas of the turn stream's wire: client messages, server messages, turn events and
// the two window events that carry them between the Ask and main windows.
import { z } from 'zod';

import { MAX_CURSOR_LENGTH } from './limits';
import { previewSchema, toolSnapshotSchema } from './previewSchema';

export const REQUEST_EVENT = 'assistant-stream://request';
export const RESPONSE_EVENT = 'assistant-stream://response';
// From native to the main window: the Ask window's page went (reloaded, or its renderer ended).
export const ASK_PAGE_GONE_EVENT = 'assistant-stream://ask-page-gone';

export const cursorSchema = z
  .string()
  .max(MAX_CURSOR_LENGTH)
  .regex(/^[0-9]+-[0-9]+$/);

export const SUBSCRIBE_KINDS = [
  'subscribe',
  'subscribe.preview',
  'subscribe.timeline',
  'subscribe.tools',
] as const;
export type SubscribeKind = (typeof SUBSCRIBE_KINDS)[number];

const subscribeMessage = (type: SubscribeKind) =>
  z.strictObject({ type: z.literal(type), turnId: z.uuid(), after: cursorSchema.optional() });

export const clientMessageSchema = z.discriminatedUnion('type', [
  ...(SUBSCRIBE_KINDS.map(subscribeMessage) as [
    ReturnType<typeof subscribeMessage>,
    ...ReturnType<typeof subscribeMessage>[],
  ]),
  z.strictObject({ type: z.literal('ack'), frameId: z.number().int().positive() }),
  z.strictObject({ type: z.literal('unsubscribe') }),
]);
export type ClientMessage = z.infer<typeof clientMessageSchema>;
export type SubscribeMessage = Extract<ClientMessage, { turnId: string }>;

export const TURN_FAILURE_CODES = [
  'agent_weekly_limit_exceeded', 'agent_metering_unavailable', 'assistant_unavailable',
  'conversation_not_active', 'delivery_payload_expired', 'session_unavailable',
  'message_delivery_failed', 'responder_unavailable', 'context_rehydration_failed',
  'context_capacity_exceeded', 'context_compaction_failed', 'run_reconciliation_required',
  'data_recipient_acknowledgment_required', 'personal_assistant_not_learned',
  'superpowers_unavailable', 'gemini_grounding_release_expired',
  'gemini_grounding_release_mismatch', 'turn_cancelled', 'internal_error',
] as const;
export const turnFailureCodeSchema = z.enum(TURN_FAILURE_CODES);

const dateTime = z.iso.datetime({ offset: true });
const provider = z.enum(['openai', 'gemini', 'claude']);
// The conversation events inside final answers belong to the conversation; the stream only
// needs them to be objects.
const conversationEvent = z.looseObject({ kind: z.string() });
const notBlank = (max: number) =>
  z.string().min(1).max(max).refine((value) => value.trim() !== '', 'blank');
const toolSnapshot = toolSnapshotSchema.nullable().optional();
const empty = z.strictObject({});

const turnEvent = <T extends string, P extends z.ZodType>(type: T, payload: P) =>
  z.strictObject({
    turnId: z.uuid(),
    attempt: z.number().int().nonnegative(),
    sequence: z.number().int().nonnegative(),
    timestamp: dateTime,
    type: z.literal(type),
    payload,
  });

export const turnEventSchema = z.discriminatedUnion('type', [
  turnEvent('turn.queued', empty),
  turnEvent('turn.accepted', empty),
  turnEvent('turn.attempt_started', empty),
  turnEvent('heartbeat', empty),
  turnEvent('turn.searching', z.strictObject({ provider })),
  turnEvent(
    'turn.search_confirmation_required',
    z.strictObject({
      provider,
      message: notBlank(32_000),
      environment: z.string().max(2_000).optional(),
      expiresAt: dateTime,
    }),
  ),
  turnEvent('turn.location_required', z.strictObject({ expiresAt: dateTime })),
  turnEvent('turn.delta', z.strictObject({ text: z.string().min(1).max(16_000) })),
  turnEvent('turn.preview', previewSchema),
  turnEvent('turn.final', z.strictObject({ event: conversationEvent, toolSnapshot })),
  turnEvent(
    'turn.direct_result',
    z.strictObject({ event: z.looseObject({ kind: z.literal('gemini_grounded') }) }),
  ),
  turnEvent('turn.stopped', z.strictObject({ toolSnapshot })),
  turnEvent('turn.failed', z.strictObject({ code: turnFailureCodeSchema, toolSnapshot })),
]);
export type TurnEvent = z.infer<typeof turnEventSchema>;

export const TERMINAL_EVENT_TYPES: ReadonlySet<string> = new Set([
  'turn.final',
  'turn.direct_result',
  'turn.failed',
  'turn.stopped',
]);

export const STREAM_ERROR_CODES = [
  'token-expired', 'token-revoked', 'invalid-token', 'auth-unavailable', 'not-found',
  'unavailable', 'protocol-error', 'slow-consumer',
] as const;
export type StreamErrorCode = (typeof STREAM_ERROR_CODES)[number];

export const serverMessageSchema = z.discriminatedUnion('type', [
  z.strictObject({
    type: z.literal('ready'),
    version: z.union([z.literal(1), z.literal(2), z.literal(3), z.literal(4)]),
    turnId: z.uuid(),
  }),
  z.strictObject({
    type: z.literal('event'),
    frameId: z.number().int().positive(),
    cursor: cursorSchema.nullable(),
    event: turnEventSchema,
  }),
  z.strictObject({
    type: z.literal('stream.end'),
    reason: z.enum(['terminal', 'awaiting_confirmation']),
  }),
  z.strictObject({ type: z.literal('stream.error'), code: z.enum(STREAM_ERROR_CODES) }),
]);
export type ServerMessage = z.infer<typeof serverMessageSchema>;

// The window events' payloads. The receiver checks only the envelope: a request's client
// message is checked by the relay, a response's server message by the subscription.
export const requestPayloadSchema = z.strictObject({ subscriptionId: z.uuid(), data: clientMessageSchema });
export type StreamRequest = z.infer<typeof requestPayloadSchema>;
export const responseEnvelopeSchema = z.strictObject({ subscriptionId: z.uuid(), data: z.unknown() });

// The "event.push" payload of a stream frame.
export const STREAM_PUSH_EVENT = 'assistant.turn_stream.v1';
export const streamPushSchema = z.strictObject({
  event: z.literal(STREAM_PUSH_EVENT),
  subscriptionId: z.uuid(),
  data: serverMessageSchema,
});
