// The events other windows may ask the main window to track over "superpower://analytics",
// each with the only properties it may carry.
import { z } from 'zod';

const empty = z.strictObject({});
const nonNegative = z.number().refine(Number.isFinite).min(0);
const count = z.int().min(0);
const source = z.enum(['pop_up_window', 'setting']);
const connector = z.literal('gmail');
const connectorEntry = z.enum(['settings', 'chat']);
const messageId = z.string().min(1);
// The reasons a negative rating of an answer offers.
export const ASK_FEEDBACK_REASONS = [
  'not_what_i_asked',
  'factually_incorrect',
  'too_long',
  'got_my_info_wrong',
  'not_useful',
  'other',
] as const;
const feedbackType = z.enum(['positive', 'negative']);
const notification = z.strictObject({ notification_id: z.string().min(1) });
const reminderEntry = z.enum(['today', 'calendar', 'ask']);

const connectorBase = { connector, entry: connectorEntry };

export const SUPERPOWER_REGISTRY = {
  superpower_gmail_connect_started: z.strictObject({ Source: source }),
  superpower_gmail_connect_finished: z.strictObject({
    Source: source,
    result: z.enum(['connected', 'not_connected', 'no_result', 'error']),
    duration_ms: nonNegative,
  }),
  superpower_gmail_disconnect: z.strictObject({
    delete_data: z.boolean(),
    manual_revocation_required: z.boolean(),
  }),
  superpower_prelude_view: z.strictObject({
    stage: z.enum(['gmail', 'handoff']),
    mode: z.enum(['auto', 'replay']),
  }),
  superpower_tutorial_start_failed: z.strictObject({
    reason: z.enum(['pet_changed', 'not_ready', 'request_failed']),
    failure_stage: z
      .enum([
        'already_starting',
        'already_running',
        'authority',
        'prerequisites',
        'cache_read',
        'profile_verify',
        'tutorial_assets',
        'sitting_decode',
        'context_changed',
        'native_start',
        'snapshot_parse',
        'restart',
      ])
      .optional(),
    mode: z.enum(['auto', 'replay']),
  }),
  superpower_reminder_mutation_failed: z.strictObject({
    action: z.enum(['create', 'edit', 'delete']),
    entry: z.enum(['today', 'calendar']),
  }),
  superpower_unlock: z.strictObject({ entry: z.enum(['ask', 'remind', 'all']) }),
  superpower_confirm: z.strictObject({ entry: z.enum(['ask', 'remind', 'all']) }),
  superpower_resource_completed: z.strictObject({
    result: z.enum(['succeed', 'failed']),
    duration: nonNegative,
    pet_id: z.string().min(1),
  }),
  superpower_gmail_connect: z.strictObject({ entry: z.enum(['onboarding', 'setting']) }),
  superpower_tutorial_skip: z.strictObject({
    entry: z.enum(['skip', 'intro', 'ask', 'next', 'reminder', 'ok']),
  }),
  superpower_shift_authorization: z.strictObject({
    source: z.enum(['tutorial', 'daily']),
    view_count: z.int().min(1),
  }),
  superpower_tutorial_intro: z.strictObject({ method: z.enum(['double_shift', 'click_pet']) }),
  superpower_tutorial_reminder: z.strictObject({ method: z.enum(['enter', 'submit_button']) }),

  ask_sent: z.strictObject({
    method: z.enum(['enter', 'submit_button']),
    has_quote: z.boolean(),
    operation_id: z.uuid(),
  }),
  ask_turn_finished: z.strictObject({
    operation_id: z.uuid(),
    turn_id: z.uuid(),
    duration_ms: nonNegative,
    result: z.enum(['completed', 'failed', 'cancelled']),
  }),
  ask_feedback_click: z.strictObject({
    message_id: messageId,
    feedback_type: feedbackType,
    message_type: z.enum(['text', 'html']),
  }),
  ask_feedback_view: z.strictObject({ message_id: messageId }),
  ask_feedback_submit: z.strictObject({
    message_id: messageId,
    feedback_type: feedbackType,
    reasons: z.array(z.enum(ASK_FEEDBACK_REASONS)).max(1),
    has_comment: z.boolean(),
  }),
  ask_start: z.strictObject({
    method: z.enum(['double_shift', 'click_pet', 'new_reply_notification']),
  }),
  ask_end: z.strictObject({ message_count: count }),
  ask_permission: z.strictObject({ permission: z.literal('location') }),
  ask_permission_result: z.strictObject({
    action: z.enum(['allow', 'reject']),
    permission: z.literal('location'),
  }),

  new_reply_notification_show: notification,
  new_reply_notification_click: notification,
  new_reply_notification_close: notification,

  connector_connect_view: z.strictObject(connectorBase),
  connector_connect_click: z.strictObject(connectorBase),
  connector_auth_started: z.strictObject(connectorBase),
  connector_connect_result: z.strictObject({
    ...connectorBase,
    result: z.enum(['success', 'unsuccess']),
  }),
  connector_disconnect_confirm_view: z.strictObject({ connector }),
  connector_disconnect_confirm_click: z.strictObject({
    connector,
    entry: z.literal('settings'),
    action: z.enum(['disconnect', 'cancel']),
  }),
  connector_disconnect: z.strictObject({ connector, entry: z.literal('settings') }),

  reminder_confirm: z.strictObject({ result: z.enum(['yes', 'no']) }),
  reminder_event_show: z.strictObject({ event_number: count }),
  reminder_clear: z.strictObject({ method: z.enum(['ok', 'later', 'cover', 'delay']) }),
  reminder_switch: z.strictObject({ switch: z.enum(['Calendar', 'Today']) }),
  reminder_setup: z.strictObject({
    entry: z.enum(['today', 'calendar', 'ask', 'gmail', 'other']),
  }),
  reminder_edit: z.strictObject({ entry: reminderEntry }),
  reminder_delete: z.strictObject({ entry: reminderEntry }),

  superpower_ask_stop: empty,
  ask_error_resend_view: empty,
  ask_error_resend_click: empty,
  usage_exhausted: empty,
  reminder_show: empty,
  superpower_resource_start: empty,
  superpower_gmail_skip: empty,
  superpower_tutorial_start: empty,
  superpower_tutorial_shift_authorization_success: empty,
  superpower_tutorial_ask: empty,
  superpower_tutorial_next: empty,
  superpower_tutorial_reminder_ok: empty,
  superpower_tutorial_completed: empty,
  ask_limit: empty,
  ask_error: empty,
  reminder_manager: empty,
} as const satisfies Record<string, z.ZodType>;

export type SuperpowerEvent = keyof typeof SUPERPOWER_REGISTRY;

// The parsed properties, or null when the name is not registered or they do not fit.
export function parseSuperpowerEvent(
  name: unknown,
  properties: unknown,
): { event: SuperpowerEvent; properties: Record<string, unknown> } | null {
  if (typeof name !== 'string' || !Object.hasOwn(SUPERPOWER_REGISTRY, name)) {
    return null;
  }
  const event = name as SuperpowerEvent;
  const parsed = SUPERPOWER_REGISTRY[event].safeParse(properties ?? {});
  return parsed.success ? { event, properties: parsed.data as Record<string, unknown> } : null;
}
