// The property fields of a diagnostic record that have a shape of their own. Every one may
// also be null.
import { z } from 'zod';

export const SAFE_TEXT = /^[\p{L}\p{N}_.:@+() -]{0,200}$/u;

const safeText = z.string().regex(SAFE_TEXT);
const finite = z.number().refine(Number.isFinite);
// How the keyer's last stderr lines were read, in diagnostics and in asset cache failures alike.
export const ffmpegStderrCategory = z.enum([
  'permission_denied',
  'disk_full',
  'out_of_memory',
  'invalid_input',
  'codec_unavailable',
  'other',
]);
const nonNegativeInt = z.int().min(0);
const fraction = finite.min(0).max(1);
const texts = (max: number) => z.array(safeText).max(max);
const rect = z.tuple([finite, finite, finite, finite]).nullable();

const alphaProbe = z.strictObject({
  inspectable: z.boolean().nullable().optional(),
  min_alpha: finite.nullable().optional(),
  max_alpha: finite.nullable().optional(),
  transparent_pixel_ratio: fraction.nullable().optional(),
  sampled_pixel_count: nonNegativeInt.nullable().optional(),
  transparent_pixel_count: nonNegativeInt.nullable().optional(),
  visible_pixel_count: nonNegativeInt.nullable().optional(),
  minimum_transparent_pixel_count: nonNegativeInt.nullable().optional(),
  minimum_visible_pixel_count: nonNegativeInt.nullable().optional(),
  visible_alpha_threshold: finite.nullable().optional(),
});

const surfaceCoverage = z.strictObject({
  kind: safeText,
  viewport_coverage: fraction,
  ancestor_coverage: fraction,
  client_coverage: fraction.nullable(),
  region_coverage: fraction.nullable(),
  screen_coverage: fraction.nullable(),
  screen_status: safeText,
});

const geometrySnapshot = z.strictObject({
  client_size: z.tuple([finite, finite]).nullable().optional(),
  child_bounds: rect.optional(),
  region_bounds: rect.optional(),
  expected_region: rect.optional(),
  region_kind: z.int().min(0).max(3).nullable().optional(),
  scale_factor: finite.nullable().optional(),
  mode: safeText.nullable().optional(),
  asset_state_id: safeText.nullable().optional(),
  renderer_generation: finite.nullable().optional(),
  viewport_matches_child: z.boolean().nullable().optional(),
  monitor_count: nonNegativeInt.nullable().optional(),
  surface_coverage: z.array(surfaceCoverage).max(8).nullable().optional(),
});

const STRUCTURED: Record<string, z.ZodType> = {
  media_frame_wait_document_visibility: z.enum(['visible', 'hidden']),
  media_frame_wait_css_display: z.enum(['none', 'other']),
  media_frame_wait_css_visibility: z.enum(['visible', 'hidden', 'collapse']),
  media_frame_wait_started_at_ms: nonNegativeInt,
  media_frame_wait_elapsed_ms: nonNegativeInt,
  media_frame_wait_timeout_ms: nonNegativeInt,
  media_frame_wait_initial_ready_state: z.int().min(0).max(4),
  media_frame_wait_final_ready_state: z.int().min(0).max(4),
  media_frame_wait_outcome: z.enum(['pending', 'already_ready', 'ready', 'timeout']),
  media_preload: z.enum(['', 'none', 'metadata', 'auto']),
  media_source_rebinding: z.boolean(),
  media_private_decoder: z.boolean(),
  media_buffered_range_count: z.int().min(0).max(1024),
  media_seekable_range_count: z.int().min(0).max(1024),
  media_buffered_end_ms: nonNegativeInt,
  media_seekable_end_ms: nonNegativeInt,
  windows_composition: z.strictObject({
    repairSequence: nonNegativeInt,
    reason: z.enum(['cursor', 'region', 'show']).nullable(),
    hresult: z.int().nullable(),
    win32Error: z.int().nullable(),
    redrawRequested: z.boolean(),
    layered: z.boolean(),
    ignoresCursor: z.boolean(),
    noRedirectionBitmap: z.boolean(),
    visible: z.boolean(),
    regionKind: z.int().min(0).max(3),
    menuOpen: z.boolean(),
    tutorialOpen: z.boolean(),
  }),
  output_alpha_unavailable_reason: z.enum([
    'empty_surface',
    'empty_probe',
    'probe_draw_failed',
    'readback_security_error',
    'readback_failed',
  ]),
  ffmpeg_failure: z.strictObject({
    exit_reason: z.enum([
      'not_found',
      'spawn_failed',
      'capture_failed',
      'stderr_failed',
      'wait_failed',
      'timed_out',
      'nonzero_exit',
    ]),
    exit_code: z
      .int()
      .min(-(2 ** 31))
      .max(2 ** 31 - 1)
      .nullable(),
    elapsed_ms: finite.min(0).nullable(),
    last_frame: finite.nullable(),
    last_media_time_ms: finite.nullable(),
    last_speed: finite.nullable(),
    stderr_category: ffmpegStderrCategory.nullable(),
  }),
  scheduler_context: z.strictObject({
    config_source: z.enum(['manifest', 'default', 'cache', 'fetched']),
    config_version: z.union([safeText, finite]).nullable(),
    manifest_hash: safeText.nullable(),
    period_id: z.string().regex(/^T(?:[1-9]|10)$/),
    system_state: z.enum(['active', 'locked', 'sleeping']),
    timer_strategy: z.enum(['recent-input', 'fallback']),
    wellness_enabled: z.boolean(),
    pet_enabled: z.boolean(),
    active_timeout_ms: finite.nullable(),
    continuous_threshold_ms: finite.nullable(),
    fallback_threshold_ms: finite.nullable(),
  }),
  bubble_duration_ms: z.int().min(1_000).max(600_000),
  frequency: z.enum(['less_often', 'balanced', 'more_often']),
  action: z.enum(['turn_on', 'turn_off']),
  request_id: z.uuid(),
  first_or_repeat: z.enum(['first', 'repeat']),
  failed_slots: texts(64),
  resource_pending_event_ids: texts(16),
  resource_pending_reasons: texts(32),
  resource_pending_slots: texts(64),
  resource_groups: texts(16),
  transition: safeText,
  checkpoint_stages: z.string().regex(/^[\p{L}\p{N}_, -]{0,800}$/u),
  before: geometrySnapshot,
  after: geometrySnapshot,
  media_preparation_phase_durations_ms: z
    .string()
    .max(400)
    .regex(/^[A-Za-z0-9_-]+:\d+(?:>[A-Za-z0-9_-]+:\d+)*$/),
  recent_clips: z.union([texts(24), z.string().max(960).regex(/^[\p{L}\p{N}_.:@+(), -]*$/u)]),
  failure_alpha_probe: alphaProbe,
  failed_candidates: z
    .array(
      z.strictObject({
        clip: safeText,
        reason_code: safeText,
        alpha_probe: alphaProbe.nullable(),
        error_name: safeText.optional(),
      }),
    )
    .max(32),
};

export function isStructuredField(name: string): boolean {
  return Object.hasOwn(STRUCTURED, name);
}

// Whether the value fits the field; null fits every structured field.
export function structuredFieldAccepts(name: string, value: unknown): boolean {
  return value === null || STRUCTURED[name].safeParse(value).success;
}
