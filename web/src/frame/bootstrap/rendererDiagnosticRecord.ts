import { z } from 'zod';

const ID_PATTERN = /^[A-Za-z0-9:_-]{1,160}$/;

// An id that does not fit is sent as null.
export function idOrNull(value: unknown): string | null {
  return typeof value === 'string' && ID_PATTERN.test(value) ? value : null;
}

const id = z.string().regex(ID_PATTERN).nullable();

export const DIAGNOSTIC_SIGNALS = [
  'renderer_unmounted',
  'renderer_remounted',
  'react_uncaught',
  'react_caught',
  'react_recoverable',
  'window_error',
  'unhandled_rejection',
  'renderer_report_failed',
  'diagnostic_rejected',
] as const;
export type DiagnosticSignal = (typeof DIAGNOSTIC_SIGNALS)[number];

export const RENDERER_OPERATIONS = [
  'renderer_target',
  'renderer_decoded',
  'renderer_presented',
  'playback_payload',
  'display_payload',
] as const;
export type RendererOperation = (typeof RENDERER_OPERATIONS)[number];

export const REASON_CODES = [
  'react_root_error',
  'pet_list_empty',
  'move_in_gate',
  'page_exit',
  'owner_unmounted_unknown',
  'renderer_recreated',
  'exception',
] as const;
export type ReasonCode = (typeof REASON_CODES)[number];

export const rendererLifecycleDiagnosticSchema = z.strictObject({
  diagnostics_version: z.literal(1),
  event_id: z.uuid(),
  document_id: z.uuid(),
  occurred_at_ms: z.int().min(0),
  webview_route: z.enum(['main', 'pet', 'screensaver']),
  producer_build_id: z.string().max(120),
  producer_account_uid: id,
  signal: z.enum(DIAGNOSTIC_SIGNALS),
  operation: z.enum(RENDERER_OPERATIONS).nullable(),
  reason_code: z.enum(REASON_CODES),
  renderer_instance_id: id,
  display_attempt_id: id,
  pet_id: id,
  source_slot: id,
  attempt_finished: z.boolean().nullable(),
  pet_count: z.int().min(0).nullable(),
  pet_enabled: z.boolean().nullable(),
  move_in_suppressed: z.boolean(),
  visibility_state: z.enum(['visible', 'hidden', 'unknown']),
  related_error_id: id,
  error_name: z.string().max(80).nullable(),
  error_detail: z.string().max(240).nullable(),
});

export type RendererLifecycleDiagnostic = z.infer<typeof rendererLifecycleDiagnosticSchema>;
