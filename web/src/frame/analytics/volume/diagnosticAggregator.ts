// Sends the first occurrence of each kind of display, skill or asset trouble at once and
// summarises its repeats in widening windows; a success after failures is reported as a
// recovery once it has held for a minute or when the bucket closes.
import { BoundedMap } from '../../diagnostics/router/boundedMap';
import { type Envelope, type EnvelopeSink, type Properties, TABLE_CAPACITY, VOLUME_POLICY } from './envelope';

export const AGGREGATION_WINDOW_MS = 300_000;
export const WIDENED_WINDOW_MS = 900_000;
export const MAX_WINDOW_MS = 1_800_000;
export const RECOVERY_QUIET_MS = 60_000;
export const SUCCESS_SAMPLE_RATE = 0.01;
const MAX_SIGNATURES = 32;

type Kind = 'observation' | 'preparation';
type Phase =
  | 'first_observation'
  | 'first_failure'
  | 'repeat_summary'
  | 'recovery'
  | 'recovered_observation';
export type CloseReason = 'account' | 'capacity' | 'window' | 'transition' | 'shutdown' | 'recovery';

interface Bucket {
  key: string;
  kind: Kind;
  group: string;
  id: string;
  event: string;
  petId: unknown;
  skillId: unknown;
  first: Envelope;
  latest: Envelope;
  firstAt: number;
  lastAt: number;
  dueAt: number | null;
  suppressed: number;
  observations: number;
  evidenceChanges: number;
  lastEvidence: string;
  window: number;
  failures: number;
  recoveries: number;
  signatures: Set<string>;
  pendingRecovery: Envelope | null;
  pendingRecoveryAt: number | null;
}

const OBSERVATION_KEYS: Readonly<Record<string, readonly string[]>> = {
  pet_display_checkpoint: [
    'app_session_id',
    'build_id',
    'pet_id',
    'source_slot',
    'stage',
    'status',
    'reason_code',
    'media_error_code',
  ],
  skill_preparation_diagnostic: [
    'app_session_id',
    'build_id',
    'pet_id',
    'skill_id',
    'stage',
    'status',
    'learning_status',
    'resource_readiness',
    'manifest_hash',
  ],
};

const PREPARATION_KEYS: Readonly<Record<string, readonly string[]>> = {
  skill_preparation_finished: ['pet_id', 'skill_id', 'manifest_hash'],
  pet_asset_preparation_finished: ['pet_id', 'slot', 'version', 'asset_kind'],
};

function evidenceOf(properties: Properties) {
  return {
    before: properties.before ?? null,
    after: properties.after ?? null,
    attempt_id: properties.attempt_id ?? null,
    start_operation_id: properties.start_operation_id ?? null,
    resource_ready_at: properties.resource_ready_at ?? null,
  };
}

export function widenedWindow(window: number): number {
  return window === AGGREGATION_WINDOW_MS ? WIDENED_WINDOW_MS : Math.min(window * 2, MAX_WINDOW_MS);
}

export interface AggregatorOptions {
  send: EnvelopeSink;
  now?: () => number;
  random?: () => number;
  newId?: () => string;
}

export class DiagnosticAggregator {
  private readonly buckets = new BoundedMap<string, Bucket>(TABLE_CAPACITY);
  private account: string | null | undefined;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private readonly now: () => number;
  private readonly random: () => number;
  private readonly newId: () => string;

  constructor(private readonly options: AggregatorOptions) {
    this.now = options.now ?? Date.now;
    this.random = options.random ?? Math.random;
    this.newId = options.newId ?? (() => crypto.randomUUID());
  }

  setAccount(user: string | null): void {
    if (this.account !== undefined && user !== this.account) {
      this.closeAll('account');
    }
    this.account = user;
  }

  collect(envelope: Envelope): void {
    this.setAccount(envelope.userId);
    const { event, properties } = envelope;
    const observationKey = OBSERVATION_KEYS[event];
    if (observationKey !== undefined) {
      this.observe(this.keyOf(envelope, observationKey, true), envelope);
    } else if (event === 'skill_preparation_finished' && !this.hasManifest(properties)) {
      this.send({ ...envelope, properties: { ...properties, sample_rate: 1 } });
    } else if (PREPARATION_KEYS[event] !== undefined) {
      const key = this.keyOf(envelope, PREPARATION_KEYS[event], false);
      if (properties.status === 'failed' || properties.status === 'aborted') {
        this.failure(key, envelope);
      } else if (properties.status === 'succeeded') {
        this.recovery(key, envelope);
      } else {
        this.send(envelope);
      }
    } else {
      this.send(envelope);
    }
    this.arm();
  }

  finishRepeated(event: string, petId: unknown, skillId?: unknown, evidence?: Properties): void {
    for (const bucket of [...this.buckets.values()]) {
      if (
        bucket.kind !== 'observation' ||
        bucket.event !== event ||
        bucket.petId !== petId ||
        (skillId !== undefined && bucket.skillId !== skillId)
      ) {
        continue;
      }
      if (evidence === undefined) {
        this.close(bucket, 'transition');
        continue;
      }
      this.buckets.delete(bucket.key);
      const now = this.now();
      const decorated = this.decorate(bucket, bucket.latest, 'recovered_observation', 'transition');
      this.send({
        ...decorated,
        time: now,
        properties: {
          ...decorated.properties,
          recovery_evidence: structuredClone(evidence),
          recovery_observed_at_ms: now,
        },
      });
    }
    this.arm();
  }

  flush(): void {
    this.closeAll('shutdown');
  }

  get size(): number {
    return this.buckets.size;
  }

  private hasManifest(properties: Properties): boolean {
    return typeof properties.manifest_hash === 'string' && properties.manifest_hash.trim() !== '';
  }

  private keyOf(envelope: Envelope, fields: readonly string[], scoped: boolean): string {
    const scope = scoped ? [envelope.deviceId, envelope.sessionId] : [];
    return JSON.stringify([
      envelope.event,
      ...scope,
      ...fields.map((field) => envelope.properties[field] ?? null),
    ]);
  }

  private open(key: string, kind: Kind, envelope: Envelope): Bucket {
    const bucket: Bucket = {
      key,
      kind,
      group: envelope.event,
      id: this.newId(),
      event: envelope.event,
      petId: envelope.properties.pet_id ?? null,
      skillId: envelope.properties.skill_id ?? null,
      first: envelope,
      latest: envelope,
      firstAt: envelope.time,
      lastAt: envelope.time,
      dueAt: null,
      suppressed: 0,
      observations: 1,
      evidenceChanges: 0,
      lastEvidence: JSON.stringify(evidenceOf(envelope.properties)),
      window: AGGREGATION_WINDOW_MS,
      failures: 0,
      recoveries: 0,
      signatures: new Set(),
      pendingRecovery: null,
      pendingRecoveryAt: null,
    };
    const evicted = this.buckets.set(key, bucket);
    if (evicted !== undefined) {
      this.closeBucket(evicted[1], 'capacity');
    }
    return bucket;
  }

  private pullIn(bucket: Bucket): void {
    const due = this.now() + bucket.window;
    bucket.dueAt = bucket.dueAt === null ? due : Math.min(bucket.dueAt, due);
  }

  private observe(key: string, envelope: Envelope): void {
    const bucket = this.buckets.get(key);
    if (bucket === undefined) {
      const opened = this.open(key, 'observation', envelope);
      opened.dueAt = this.now() + AGGREGATION_WINDOW_MS;
      this.send(this.decorate(opened, envelope, 'first_observation', null));
      return;
    }
    bucket.suppressed += 1;
    bucket.observations += 1;
    bucket.latest = envelope;
    bucket.lastAt = envelope.time;
    const evidence = JSON.stringify(evidenceOf(envelope.properties));
    if (evidence !== bucket.lastEvidence) {
      bucket.evidenceChanges += 1;
      bucket.lastEvidence = evidence;
    }
    this.pullIn(bucket);
  }

  private recoveryQuiet(bucket: Bucket): boolean {
    return (
      bucket.pendingRecoveryAt !== null && this.now() - bucket.pendingRecoveryAt >= RECOVERY_QUIET_MS
    );
  }

  private failure(key: string, envelope: Envelope): void {
    const { properties } = envelope;
    const signature = JSON.stringify([
      properties.status ?? null,
      properties.failure_stage ?? null,
      properties.error_code ?? null,
      properties.http_status ?? null,
    ]);
    let bucket = this.buckets.get(key);
    if (
      bucket !== undefined &&
      (envelope.time < bucket.lastAt ||
        (bucket.pendingRecovery !== null && envelope.time < bucket.pendingRecovery.time))
    ) {
      return;
    }
    if (bucket !== undefined && this.recoveryQuiet(bucket)) {
      this.close(bucket, 'window');
      bucket = undefined;
    }
    if (
      bucket !== undefined &&
      !bucket.signatures.has(signature) &&
      bucket.signatures.size >= MAX_SIGNATURES
    ) {
      this.close(bucket, 'capacity');
      bucket = undefined;
    }
    const opened = bucket === undefined;
    bucket ??= this.open(key, 'preparation', envelope);
    bucket.failures += 1;
    bucket.pendingRecovery = null;
    bucket.pendingRecoveryAt = null;
    bucket.latest = envelope;
    bucket.lastAt = envelope.time;
    if (opened) {
      bucket.firstAt = envelope.time;
    }
    if (bucket.signatures.has(signature)) {
      bucket.suppressed += 1;
      this.pullIn(bucket);
      return;
    }
    bucket.signatures.add(signature);
    bucket.window = AGGREGATION_WINDOW_MS;
    this.pullIn(bucket);
    this.send(this.decorate(bucket, envelope, 'first_failure', null));
  }

  private recovery(key: string, envelope: Envelope): void {
    const bucket = this.buckets.get(key);
    if (bucket === undefined) {
      if (this.random() < SUCCESS_SAMPLE_RATE) {
        this.send({
          ...envelope,
          properties: { ...envelope.properties, sample_rate: SUCCESS_SAMPLE_RATE },
        });
      }
      return;
    }
    if (envelope.time < bucket.lastAt) {
      return;
    }
    if (bucket.pendingRecovery === null) {
      bucket.recoveries += 1;
      bucket.pendingRecovery = envelope;
      bucket.pendingRecoveryAt = this.now();
    } else if (envelope.time > bucket.pendingRecovery.time) {
      bucket.pendingRecovery = envelope;
    }
  }

  private decorate(
    bucket: Bucket,
    envelope: Envelope,
    phase: Phase,
    closeReason: CloseReason | null,
  ): Envelope {
    const first = phase === 'first_observation' || phase === 'first_failure';
    const properties: Properties = {
      ...envelope.properties,
      diagnostic_policy_version: VOLUME_POLICY,
      aggregation_id: bucket.id,
      aggregation_group: bucket.group,
      aggregation_phase: phase,
      aggregation_window_ms: bucket.window,
      recovery_quiet_ms: RECOVERY_QUIET_MS,
      ...(bucket.kind === 'preparation' && { sample_rate: 1 }),
      aggregation_close_reason: closeReason,
      suppressed_occurrence_count: first ? 0 : bucket.suppressed,
      ...(bucket.kind === 'observation'
        ? {
            observation_count: bucket.observations,
            evidence_change_count: bucket.evidenceChanges,
            first_evidence: evidenceOf(bucket.first.properties),
          }
        : { failure_count: bucket.failures, recovery_count: bucket.recoveries }),
      recovery_pending: phase === 'repeat_summary' && bucket.pendingRecovery !== null,
      first_observed_at_ms: bucket.firstAt,
      last_observed_at_ms: bucket.lastAt,
      observed_span_ms: bucket.lastAt - bucket.firstAt,
      ...(phase === 'recovery' && { recovery_stable: this.recoveryQuiet(bucket) }),
    };
    return { ...envelope, properties };
  }

  private closeAll(reason: CloseReason): void {
    for (const bucket of [...this.buckets.values()]) {
      this.close(bucket, reason);
    }
    this.arm();
  }

  private close(bucket: Bucket, reason: CloseReason): void {
    this.buckets.delete(bucket.key);
    this.closeBucket(bucket, reason);
  }

  private closeBucket(bucket: Bucket, reason: CloseReason): void {
    if (bucket.pendingRecovery !== null) {
      this.send(this.decorate(bucket, bucket.pendingRecovery, 'recovery', reason));
    } else if (bucket.suppressed > 0) {
      this.send(this.decorate(bucket, bucket.latest, 'repeat_summary', reason));
    }
  }

  private send(envelope: Envelope): void {
    try {
      this.options.send(envelope);
    } catch (error) {
      console.warn('[analytics] diagnostic aggregate upload failed:', error);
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
      if (bucket.pendingRecoveryAt !== null) {
        earliest = Math.min(earliest, bucket.pendingRecoveryAt + RECOVERY_QUIET_MS);
      }
    }
    if (earliest !== Infinity) {
      this.timer = setTimeout(() => this.onTimer(), Math.max(0, earliest - this.now()));
    }
  }

  private onTimer(): void {
    this.timer = null;
    const now = this.now();
    for (const bucket of [...this.buckets.values()]) {
      if (this.recoveryQuiet(bucket)) {
        this.close(bucket, 'window');
      } else if (bucket.dueAt !== null && bucket.dueAt <= now) {
        if (bucket.suppressed > 0) {
          this.send(this.decorate(bucket, bucket.latest, 'repeat_summary', 'window'));
        }
        bucket.window = widenedWindow(bucket.window);
        bucket.suppressed = 0;
        bucket.dueAt = null;
      }
    }
    this.arm();
  }
}
