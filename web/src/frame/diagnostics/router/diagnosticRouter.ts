// The chain a diagnostic event passes before it becomes a record in the outbox: drops,
// account check, sampling, limits, de-duplication and the playback volume stage.
import type { StorageArea } from '../../storage';
import { type DiagnosticName, diagnosticNameOf, TUTORIAL_BLOCKED, TUTORIAL_STATE_EVENT } from '../names';
import type { Outbox } from '../outbox';
import { buildRecord, isImportant } from '../record';
import { DEDUPLICATED_NAMES, Deduplicator } from './deduplicator';
import { FaultSummary } from './faultSummary';
import { PlaybackNoiseBudget } from './noiseBudget';
import { WellnessLimiter } from './wellnessLimiter';

export const STARTUP_SAMPLE_RATE = 0.01;
const PLAYBACK_EVENT = 'media_playback_diagnostic';
const ALWAYS_DROPPED: ReadonlySet<string> = new Set([
  'wellness_scheduler_snapshot',
  'pet_asset_download_started',
]);
const BUSY_TUTORIAL_REASONS: ReadonlySet<unknown> = new Set(['ui-busy', 'ui-backgrounded']);

export interface RouterOptions {
  outbox: Outbox;
  area: StorageArea;
  noiseBudgetKey: string;
  now: () => number;
  random: () => number;
  newId: () => string;
  // The device the fault buckets are scoped to (the analytics device id), when known.
  device: () => string | null;
}

type Properties = Record<string, unknown>;

function nonEmptyText(value: unknown): value is string {
  return typeof value === 'string' && value !== '';
}

export class DiagnosticRouter {
  private account: string | null = null;
  private startupSampled: boolean | null = null;
  private readonly startupStagesSent = new Set<string>();
  private readonly limiter = new WellnessLimiter();
  private readonly deduplicator = new Deduplicator();
  private readonly noise: PlaybackNoiseBudget;
  private readonly faults: FaultSummary;

  constructor(private readonly options: RouterOptions) {
    this.noise = new PlaybackNoiseBudget(options.area, options.noiseBudgetKey);
    this.faults = new FaultSummary({
      now: options.now,
      emit: ({ properties, recordAccount }) =>
        this.record(PLAYBACK_EVENT, properties, recordAccount),
    });
  }

  get currentAccount(): string | null {
    return this.account;
  }

  setAccount(uid: string | null): void {
    this.account = uid;
  }

  // Closes the fault buckets (their summaries are recorded) and forgets recent repeats.
  flushStages(): void {
    this.faults.flush();
    this.deduplicator.clear();
  }

  // True for every diagnostic name, whatever became of the event.
  capture(name: string, properties: Readonly<Properties>): boolean {
    const mapped = diagnosticNameOf(name, properties);
    if (mapped === null) {
      if (name === TUTORIAL_STATE_EVENT && nonEmptyText(properties.pet_id)) {
        this.deduplicator.forget([this.account, 'tutorial', properties.pet_id]);
      }
      return false;
    }
    try {
      this.route(mapped, { ...properties });
    } catch {
      // A failing stage drops the event; nothing reaches the user.
    }
    return true;
  }

  private route(name: DiagnosticName, input: Properties): void {
    const { now } = this.options;
    if (ALWAYS_DROPPED.has(name)) {
      return;
    }
    if (name === TUTORIAL_BLOCKED && BUSY_TUTORIAL_REASONS.has(input.reason_code)) {
      return;
    }
    const producer =
      input.producer_account_uid !== undefined ? input.producer_account_uid : input.account_uid;
    if (typeof producer === 'string' && producer !== this.account) {
      return;
    }
    const recordAccount = producer === null ? null : this.account;
    let properties: Properties | null = input;

    if (name === 'desktop_startup_checkpoint' && (input.stage === 'alive_10s' || input.stage === 'alive_30s')) {
      this.startupSampled ??= this.options.random() < STARTUP_SAMPLE_RATE;
      if (!this.startupSampled || this.startupStagesSent.has(input.stage)) {
        return;
      }
      this.startupStagesSent.add(input.stage);
      properties = { ...properties, sample_rate: STARTUP_SAMPLE_RATE };
    }

    if (name.startsWith('wellness_')) {
      properties = this.limiter.admit(
        [recordAccount, name, properties.pet_id ?? null],
        properties,
        now(),
      );
      if (properties === null) {
        return;
      }
    }

    if (!this.deduplicate(name, properties, recordAccount)) {
      return;
    }

    const time = this.timeOf(properties);
    if (name === PLAYBACK_EVENT) {
      properties = this.noise.admit(properties, this.account, now());
      if (properties === null) {
        return;
      }
      const admitted = this.faults.admit(
        properties,
        { user: this.account, device: this.options.device(), recordAccount },
        time,
      );
      if (!admitted) {
        return;
      }
    }
    this.record(name, properties, recordAccount);
  }

  private deduplicate(name: DiagnosticName, properties: Properties, account: string | null): boolean {
    let key: [string | null, string, string] | null = null;
    if (name === TUTORIAL_BLOCKED) {
      if (nonEmptyText(properties.pet_id)) {
        key = [account, 'tutorial', properties.pet_id];
      }
    } else if (DEDUPLICATED_NAMES.has(name)) {
      const id = properties.operation_id !== undefined ? properties.operation_id : properties.attempt_id;
      if (nonEmptyText(id)) {
        key = [account, 'operation', id];
      }
    }
    if (key === null) {
      return true;
    }
    if (isImportant(name, properties)) {
      this.deduplicator.forget(key);
      return true;
    }
    return this.deduplicator.admit(key, name, properties, this.options.now());
  }

  private timeOf(properties: Properties): number {
    for (const field of ['occurred_at_ms', 'observed_at_ms']) {
      const value = properties[field];
      if (typeof value === 'number' && Number.isSafeInteger(value) && value >= 0) {
        return value;
      }
    }
    return this.options.now();
  }

  private record(name: DiagnosticName, properties: Properties, accountUid: string | null): void {
    const record = buildRecord({
      name,
      properties,
      accountUid,
      occurredAt: this.timeOf(properties),
      newId: this.options.newId,
    });
    if (record === null) {
      return;
    }
    const { outbox } = this.options;
    outbox.enqueue(record);
    if (outbox.size >= 200) {
      void outbox.flush();
    }
  }
}
