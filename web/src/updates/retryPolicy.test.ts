import { describe, expect, it } from 'vitest';

import type { UpdateErrorCode } from './classifyUpdateError';
import { UpdateRetryPolicy } from './retryPolicy';
import { UpdateReportLimiter } from './reportLimiter';
import type { FailureReport } from './updateAttempt';

describe('UpdateRetryPolicy', () => {
  it.each<[UpdateErrorCode, number | null, boolean]>([
    ['timeout', null, true],
    ['network', null, true],
    ['http_error', 503, true],
    ['http_error', 500, true],
    ['http_error', 429, true],
    ['http_error', 408, true],
    ['http_error', 404, false],
    ['http_error', 403, false],
    ['permission_denied', null, false],
    ['disk_full', null, false],
    ['cross_device', null, false],
    ['rollback_failed', null, false],
    ['invalid_package', null, false],
  ])('%s %s retries: %s', (code, status, retry) => {
    expect(new UpdateRetryPolicy().shouldRetry('3.1.2', code, status)).toBe(retry);
  });

  it('retries one signature failure and two unclassified ones per version', () => {
    const policy = new UpdateRetryPolicy();
    expect(policy.shouldRetry('3.1.2', 'signature_invalid', null)).toBe(true);
    expect(policy.shouldRetry('3.1.2', 'signature_invalid', null)).toBe(false);
    expect(policy.shouldRetry('3.1.2', 'unknown', null)).toBe(true);
    expect(policy.shouldRetry('3.1.2', 'unknown', null)).toBe(true);
    expect(policy.shouldRetry('3.1.2', 'unknown', null)).toBe(false);
    // No version known: the counts go on.
    expect(policy.shouldRetry(null, 'unknown', null)).toBe(false);
    // Another version starts over.
    expect(policy.shouldRetry('3.1.3', 'signature_invalid', null)).toBe(true);
    policy.reset();
    expect(policy.shouldRetry('3.1.3', 'signature_invalid', null)).toBe(true);
  });
});

function report(change: Partial<FailureReport> = {}): FailureReport {
  return {
    attempt_id: 'a',
    target_version: '3.1.2',
    stage: 'download',
    error_code: 'network',
    error_detail: 'Network request failed',
    http_status: null,
    elapsed_ms: 0,
    stage_elapsed_ms: 0,
    downloaded_bytes: null,
    total_bytes: null,
    retry_count: 0,
    trigger: 'timer',
    next_retry_delay_ms: 60_000,
    ...change,
  };
}

describe('UpdateReportLimiter', () => {
  it('holds back the same failure within 30 minutes, never an unclassified one', () => {
    const limiter = new UpdateReportLimiter();
    expect(limiter.pass(report(), 0)).toBe(true);
    expect(limiter.pass(report({ next_retry_delay_ms: 300_000 }), 60_000)).toBe(false);
    expect(limiter.pass(report({ stage: 'verify' }), 60_000)).toBe(true);
    expect(limiter.pass(report({ stage: 'verify' }), 60_000 + 29 * 60_000)).toBe(false);
    expect(limiter.pass(report({ stage: 'verify' }), 60_000 + 30 * 60_000)).toBe(true);
    // A final failure (no next delay) is another key.
    expect(limiter.pass(report({ stage: 'verify', next_retry_delay_ms: null }), 60_000 + 30 * 60_000)).toBe(true);
    const unknown = report({ error_code: 'unknown' });
    expect(limiter.pass(unknown, 0)).toBe(true);
    expect(limiter.pass(unknown, 1)).toBe(true);
  });

  it('counts the failures of a version from 0, anew for another version and after a reset', () => {
    const limiter = new UpdateReportLimiter();
    expect([limiter.retryCount('3.1.2'), limiter.retryCount('3.1.2'), limiter.retryCount('3.1.2')]).toEqual([0, 1, 2]);
    expect(limiter.retryCount('3.1.3')).toBe(0);
    limiter.reset();
    expect(limiter.retryCount('3.1.3')).toBe(0);
  });
});
