import { MAX_BATCH_BYTES, MAX_BATCH_RECORDS } from '../diagnostics-intake.mjs';
import { errorBody, statusText } from '../errors.mjs';

const UUID = '^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$';

/** The 28 names the desktop interface records as diagnostics. */
export const DIAGNOSTIC_NAMES = [
  'wellness_toggle_change', 'wellness_frequency_change', 'wellness_resources_ready',
  'wellness_scheduler_snapshot', 'wellness_invitation_triggered', 'wellness_invitation_requested',
  'wellness_invitation_failed', 'wellness_bubble_view', 'wellness_activity_failed',
  'media_playback_diagnostic', 'pet_window_geometry_diagnostic', 'renderer_lifecycle_diagnostic',
  'move_in_display_diagnostic', 'move_in_resource_diagnostic', 'skill_preparation_diagnostic',
  'skill_interaction_diagnostic', 'skill_menu_diagnostic', 'desktop_startup_checkpoint',
  'pet_display_checkpoint', 'pet_asset_download_started', 'pet_asset_cache_changed',
  'pet_asset_cache_failed', 'pet_asset_preparation_progress', 'pet_cache_persist_failed',
  'pet_asset_preparation_finished', 'skill_preparation_finished', 'pet_display_preparation_finished',
  'skill_tutorial_blocked_diagnostic',
];

const record = {
  type: 'object',
  additionalProperties: false,
  required: ['id', 'name', 'occurredAt', 'accountUid', 'anonymous', 'properties', 'omittedFields'],
  properties: {
    id: { type: 'string', pattern: UUID },
    name: { enum: DIAGNOSTIC_NAMES },
    occurredAt: { type: 'integer', minimum: 0, maximum: Number.MAX_SAFE_INTEGER },
    accountUid: { anyOf: [{ type: 'null' }, { type: 'string', minLength: 1, maxLength: 128 }] },
    anonymous: { type: 'boolean' },
    properties: { type: 'object' },
    omittedFields: { type: 'integer', minimum: 0, maximum: 10_000 },
  },
};

/**
 * POST /api/diagnostics/batch: {events} -> {acceptedIds}. No account is needed:
 * records carry their own. A test may make it refuse or ask to wait instead.
 * @param {import('fastify').FastifyInstance} app
 * @param {{intake: import('../diagnostics-intake.mjs').DiagnosticsIntake}} deps
 */
export function diagnosticsRoutes(app, { intake }) {
  app.post('/api/diagnostics/batch', {
    bodyLimit: MAX_BATCH_BYTES,
    schema: {
      body: {
        type: 'object',
        additionalProperties: false,
        required: ['events'],
        properties: { events: { type: 'array', minItems: 1, maxItems: MAX_BATCH_RECORDS, items: record } },
      },
    },
  }, async (request, reply) => {
    const forced = intake.takeForced();
    if (forced !== undefined) {
      if (forced.retryAfter !== undefined) reply.header('Retry-After', forced.retryAfter);
      return reply.code(forced.status).send(errorBody('object', { message: statusText(forced.status) }));
    }
    const { events } = /** @type {{events: Record<string, unknown>[]}} */ (request.body);
    const inconsistent = events.findIndex((event) => event.anonymous !== (event.accountUid === null));
    if (inconsistent >= 0) {
      return reply.code(422).send(errorBody('object', {
        message: 'Invalid diagnostic record',
        code: 'invalid_record',
        issues: [{ path: ['events', inconsistent, 'anonymous'], message: 'must be true exactly when accountUid is null' }],
      }));
    }
    return { acceptedIds: intake.accept(events) };
  });
}
