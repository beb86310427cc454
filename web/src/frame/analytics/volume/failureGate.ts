// Lets a pet display failure through once, and the success that ends it.
import { BoundedMap } from '../../diagnostics/router/boundedMap';
import { type Properties, TABLE_CAPACITY } from './envelope';

const NEVER_UPLOADED: ReadonlySet<string> = new Set([
  'wellness_scheduler_snapshot',
  'pet_asset_download_started',
  'pet_asset_cache_failed',
  'pet_display_attempt_started',
]);

interface Failure {
  scope: string;
  time: number;
}

export class FailureGate {
  private user: string | null | undefined;
  private readonly failures = new BoundedMap<string, Failure>(TABLE_CAPACITY);

  constructor(private readonly now: () => number = Date.now) {}

  shouldUpload(event: string, properties: Properties, user: string | null): boolean {
    if (this.user !== undefined && user !== this.user) {
      this.failures.clear();
    }
    this.user = user;
    if (NEVER_UPLOADED.has(event)) {
      return false;
    }
    if (event !== 'pet_display_attempt_finished') {
      return true;
    }
    const scope = JSON.stringify(properties.pet_id ?? null);
    const completedAt = properties.completed_at_ms;
    const time = typeof completedAt === 'number' && Number.isFinite(completedAt) ? completedAt : this.now();
    const { outcome, reason_code: reason } = properties;
    if (outcome === 'visible_expected') {
      const cleared = [...this.failures.keys()].filter((key) => {
        const failure = this.failures.get(key) as Failure;
        return failure.scope === scope && failure.time <= time;
      });
      cleared.forEach((key) => this.failures.delete(key));
      return cleared.length > 0;
    }
    const isFailure =
      outcome === 'failed' ||
      outcome === 'timed_out' ||
      (outcome === 'unknown' && reason !== 'display_recovery_in_progress');
    if (!isFailure) {
      return false;
    }
    const key = JSON.stringify([scope, outcome, reason ?? null]);
    const known = this.failures.get(key);
    this.failures.set(key, { scope, time: Math.max(time, known?.time ?? time) });
    return known === undefined;
  }
}
