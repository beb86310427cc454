// At most 1,000 ordinary (sampled or repeated) diagnostic uploads per device and UTC day; the
// rest are represented by one summary event per 30 minutes.
import { z } from 'zod';

import { frameKeys, readRecord, type StorageArea, writeRecord } from '../../storage';
import { utcDay } from '../../diagnostics/router/utcDay';
import { type Envelope, type EnvelopeSink, type Properties, VOLUME_POLICY } from './envelope';

export const ORDINARY_DAILY_LIMIT = 1_000;
export const BUDGET_FLUSH_MS = 30 * 60_000;
export const BUDGET_SUMMARY_EVENT = 'diagnostic_budget_summary';

const REPEAT_SUMMARY_EVENTS: ReadonlySet<string> = new Set([
  'pet_display_checkpoint',
  'pet_window_geometry_diagnostic',
  'skill_preparation_diagnostic',
  'skill_tutorial_state_changed',
  'media_playback_diagnostic',
  'pet_asset_preparation_finished',
  'skill_preparation_finished',
]);
const SAMPLED_EVENTS: ReadonlySet<string> = new Set([
  'desktop_startup_checkpoint',
  'pet_window_geometry_diagnostic',
  'pet_display_preparation_finished',
  'pet_asset_preparation_finished',
  'skill_preparation_finished',
]);

const dayRecord = z.object({ day: z.string(), device: z.string().nullable(), used: z.int().min(0) });
type DayRecord = z.infer<typeof dayRecord>;

interface Held {
  first: Envelope;
  last: Envelope;
  uploads: number;
  occurrences: number;
}

export function isOrdinaryUpload({ event, properties }: Envelope): boolean {
  const phase = properties.aggregation_phase;
  if (
    properties.geometry_recovered === true ||
    phase === 'recovery' ||
    phase === 'recovered_observation' ||
    properties.aggregation_close_reason === 'transition'
  ) {
    return false;
  }
  if (phase === 'repeat_summary' && REPEAT_SUMMARY_EVENTS.has(event)) {
    return true;
  }
  return (
    SAMPLED_EVENTS.has(event) &&
    typeof properties.sample_rate === 'number' &&
    properties.sample_rate < 1
  );
}

export interface BudgetOptions {
  send: EnvelopeSink;
  area: StorageArea;
  now?: () => number;
}

export class DiagnosticBudget {
  private record: DayRecord | null = null;
  private scope: string | null = null;
  private held = new Map<string, Held>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private readonly now: () => number;

  constructor(private readonly options: BudgetOptions) {
    this.now = options.now ?? Date.now;
  }

  collect(envelope: Envelope): void {
    const day = utcDay(this.now());
    const { properties } = envelope;
    const scope = JSON.stringify([
      day,
      envelope.deviceId,
      envelope.userId,
      envelope.sessionId,
      properties.app_session_id ?? null,
      properties.app_version ?? null,
      properties.build_id ?? null,
    ]);
    if (this.scope !== null && scope !== this.scope) {
      this.flush();
    }
    this.scope = scope;
    if (this.record === null || this.record.day !== day || this.record.device !== envelope.deviceId) {
      const stored = readRecord(this.options.area, frameKeys.diagnosticVolume, dayRecord);
      const same = stored !== null && stored.day === day && stored.device === envelope.deviceId;
      this.record = { day, device: envelope.deviceId, used: same ? stored.used : 0 };
    }
    if (!isOrdinaryUpload(envelope)) {
      this.send(envelope);
      return;
    }
    if (this.record.used < ORDINARY_DAILY_LIMIT) {
      this.record.used += 1;
      writeRecord(this.options.area, frameKeys.diagnosticVolume, this.record);
      this.send(envelope);
      return;
    }
    const suppressed = properties.suppressed_occurrence_count;
    const occurrences = typeof suppressed === 'number' && suppressed > 0 ? suppressed : 1;
    const held = this.held.get(envelope.event);
    if (held === undefined) {
      this.held.set(envelope.event, { first: envelope, last: envelope, uploads: 1, occurrences });
    } else {
      held.last = envelope;
      held.uploads += 1;
      held.occurrences += occurrences;
    }
    this.timer ??= setTimeout(() => {
      this.timer = null;
      this.flush();
    }, BUDGET_FLUSH_MS);
  }

  flush(): void {
    if (this.timer !== null) {
      clearTimeout(this.timer);
      this.timer = null;
    }
    const held = [...this.held.values()];
    this.held = new Map();
    if (held.length === 0) {
      return;
    }
    const base = held[0].first;
    const now = this.now();
    const context: Properties = {};
    for (const field of ['app_version', 'build_id', 'release_channel', 'app_platform', 'app_session_id']) {
      context[field] = base.properties[field];
    }
    this.send({
      ...base,
      event: BUDGET_SUMMARY_EVENT,
      time: now,
      properties: {
        ...context,
        diagnostic_policy_version: VOLUME_POLICY,
        budget_day: this.record?.day ?? utcDay(now),
        ordinary_daily_limit: ORDINARY_DAILY_LIMIT,
        suppressed_upload_count: held.reduce((sum, entry) => sum + entry.uploads, 0),
        represented_occurrence_count: held.reduce((sum, entry) => sum + entry.occurrences, 0),
        events: held.map((entry) => ({
          event: entry.first.event,
          suppressed_upload_count: entry.uploads,
          represented_occurrence_count: entry.occurrences,
          first_candidate_at_ms: entry.first.time,
          last_candidate_at_ms: entry.last.time,
          first_evidence: entry.first.properties,
          last_evidence: entry.last.properties,
        })),
      },
    });
  }

  private send(envelope: Envelope): void {
    try {
      this.options.send(envelope);
    } catch (error) {
      console.warn('[analytics] diagnostic budget upload failed:', error);
    }
  }
}
