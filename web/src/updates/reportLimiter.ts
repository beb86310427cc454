import type { FailureReport } from './updateAttempt';

export const REPORT_SUPPRESSION_MS = 30 * 60_000;

// Keeps a failure that repeats itself from flooding analytics, and counts the failures of one
// offered version for the reports.
export class UpdateReportLimiter {
  private lastKey: string | null = null;
  private lastSentAt = 0;
  private retryTarget: string | null = null;
  private retries = 0;

  // 0 for a version's first failure, then one more per failure.
  retryCount(target: string | null): number {
    if (target !== this.retryTarget) {
      this.retryTarget = target;
      this.retries = 0;
    }
    const count = this.retries;
    this.retries += 1;
    return count;
  }

  // Whether the report goes out; unclassified failures always do.
  pass(report: FailureReport, now: number): boolean {
    const key = JSON.stringify([
      report.target_version,
      report.stage,
      report.error_code,
      report.http_status,
      report.next_retry_delay_ms === null,
    ]);
    if (
      report.error_code !== 'unknown' &&
      key === this.lastKey &&
      now - this.lastSentAt < REPORT_SUPPRESSION_MS
    ) {
      return false;
    }
    this.lastKey = key;
    this.lastSentAt = now;
    return true;
  }

  reset(): void {
    this.lastKey = null;
    this.lastSentAt = 0;
    this.retryTarget = null;
    this.retries = 0;
  }
}
