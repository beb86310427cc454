// Repeats of one playback fault are held and summarised: the first occurrence passes, the
// rest are counted and reported as one summary per 30 minutes, on a recovery or on a flush.
import { BoundedMap } from './boundedMap';

export const FAULT_POLICY = 'fault-summary-v1';
export const FAULT_WINDOW_MS = 1_800_000;
const BUCKETS = 256;

const RECOVERY_SIGNALS: ReadonlySet<unknown> = new Set([
  'recovery_succeeded',
  'wake_recovery_succeeded',
  'native_snapshot_release_reconciled',
]);
const FAULT_SIGNALS: ReadonlySet<unknown> = new Set([
  'dead_end_recovery_planned',
  'handoff_retry',
  'ended_missing',
  'active_stalled',
  'active_emptied',
  'handoff_slow',
  'daily_preload_failed',
  'frame_wait_failed',
  'compositor_frame_timeout',
]);

export type CloseReason = 'recovery' | 'capacity' | 'window' | 'flush';

// A summary leaves the stage with the account its events were recorded for.
export interface FaultSummaryOutput {
  properties: Record<string, unknown>;
  recordAccount: string | null;
}

interface Bucket {
  scope: string;
  recordAccount: string | null;
  first: Record<string, unknown>;
  firstAt: number;
  latest: Record<string, unknown>;
  latestAt: number;
  repeats: number;
  dueAt: number | null;
}

function passesAlways(properties: Readonly<Record<string, unknown>>): boolean {
  return (
    properties.diagnostic_fault_summary === true ||
    Boolean(properties.media_error_code) ||
    Boolean(properties.play_error_name) ||
    Boolean(properties.error_name) ||
    properties.recovery_outcome === 'failed' ||
    properties.recovery_outcome === 'exhausted'
  );
}

export interface FaultSummaryOptions {
  now: () => number;
  emit: (summary: FaultSummaryOutput) => void;
}

export class FaultSummary {
  private readonly buckets = new BoundedMap<string, Bucket>(BUCKETS);
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly options: FaultSummaryOptions) {}

  // Whether the event goes on now. `user` and `device` scope the buckets.
  admit(
    properties: Record<string, unknown>,
    context: { user: string | null; device: string | null; recordAccount: string | null },
    time: number,
  ): boolean {
    if (passesAlways(properties)) {
      return true;
    }
    const scope = JSON.stringify([context.user, context.device, properties.pet_id ?? null]);
    if (RECOVERY_SIGNALS.has(properties.signal) && properties.recovery_outcome !== 'scheduled') {
      for (const [key, bucket] of [...this.entries()]) {
        if (bucket.scope === scope) {
          this.close(key, bucket, 'recovery');
        }
      }
      this.arm();
      return true;
    }
    if (!FAULT_SIGNALS.has(properties.signal)) {
      return true;
    }
    const key = JSON.stringify([
      context.user,
      context.device,
      ...[
        'build_id',
        'pet_id',
        'webview_route',
        'presentation_owner',
        'signal',
        'reason_code',
        'failure_reason_code',
        'failure_stage',
      ].map((field) => properties[field] ?? null),
    ]);
    const bucket = this.buckets.get(key);
    if (bucket === undefined) {
      const evicted = this.buckets.set(key, {
        scope,
        recordAccount: context.recordAccount,
        first: properties,
        firstAt: time,
        latest: properties,
        latestAt: time,
        repeats: 0,
        dueAt: null,
      });
      if (evicted !== undefined) {
        this.emitSummary(evicted[1], 'capacity');
      }
      return true;
    }
    bucket.repeats += 1;
    bucket.latest = properties;
    bucket.latestAt = time;
    if (bucket.dueAt === null) {
      bucket.dueAt = this.options.now() + FAULT_WINDOW_MS;
      this.arm();
    }
    return false;
  }

  flush(): void {
    for (const [key, bucket] of [...this.entries()]) {
      this.close(key, bucket, 'flush');
    }
    this.arm();
  }

  private *entries(): Generator<[string, Bucket]> {
    for (const key of this.buckets.keys()) {
      yield [key, this.buckets.get(key) as Bucket];
    }
  }

  private close(key: string, bucket: Bucket, reason: CloseReason): void {
    this.buckets.delete(key);
    this.emitSummary(bucket, reason);
  }

  private emitSummary(bucket: Bucket, reason: CloseReason): void {
    if (bucket.repeats === 0) {
      return;
    }
    const now = this.options.now();
    const { insert_id: _insert, event_id: _event, observed_at_ms: _observed, ...latest } =
      bucket.latest;
    const summary = {
      ...latest,
      occurred_at_ms: now,
      diagnostic_fault_summary: true,
      diagnostic_fault_policy: FAULT_POLICY,
      summarized_upload_count: bucket.repeats,
      summary_close_reason: reason,
      first_observed_at_ms: bucket.firstAt,
      last_observed_at_ms: bucket.latestAt,
      first_transition_id: bucket.first.transition_id ?? null,
      last_transition_id: bucket.latest.transition_id ?? null,
    };
    bucket.repeats = 0;
    bucket.dueAt = null;
    try {
      this.options.emit({ properties: summary, recordAccount: bucket.recordAccount });
    } catch {
      // A summary that cannot be recorded is lost like any failed diagnostic.
    }
  }

  private arm(): void {
    if (this.timer !== null) {
      clearTimeout(this.timer);
      this.timer = null;
    }
    let earliest = Infinity;
    for (const bucket of this.buckets.values()) {
      if (bucket.dueAt !== null) {
        earliest = Math.min(earliest, bucket.dueAt);
      }
    }
    if (earliest === Infinity) {
      return;
    }
    this.timer = setTimeout(
      () => {
        this.timer = null;
        const now = this.options.now();
        for (const bucket of this.buckets.values()) {
          if (bucket.dueAt !== null && bucket.dueAt <= now) {
            this.emitSummary(bucket, 'window');
          }
        }
        this.arm();
      },
      Math.max(0, earliest - this.options.now()),
    );
  }
}
