// The tracker of one check or one user action, and the failure report built from it.
import type { ClassifiedUpdateError } from './classifyUpdateError';
import type { UpdatePhase } from './progressPhase';

export type UpdateTrigger = 'launch' | 'focus' | 'timer' | 'online' | 'release_push' | 'manual';
export type UpdateStage =
  | 'check'
  | 'unknown'
  | 'download'
  | 'verify'
  | 'extract'
  | 'install'
  | 'relaunch';

export interface FailureReport {
  attempt_id: string;
  target_version: string | null;
  stage: UpdateStage;
  error_code: string;
  error_detail: string;
  http_status: number | null;
  elapsed_ms: number;
  stage_elapsed_ms: number | null;
  downloaded_bytes: number | null;
  total_bytes: number | null;
  retry_count: number;
  trigger: UpdateTrigger;
  next_retry_delay_ms: number | null;
}

const STAGE_OF_PHASE: Record<UpdatePhase['phase'], UpdateStage | null> = {
  checking: 'check',
  available: 'unknown',
  downloading: 'download',
  verifying: 'verify',
  extracting: 'extract',
  replacing: 'install',
  installing: 'unknown',
  unknown: 'unknown',
  ready: null,
};

export class UpdateAttempt {
  readonly id: string;
  readonly startedAt: number;
  targetVersion: string | null;
  stage: UpdateStage;
  stageStartedAt: number;
  downloadedBytes: number | null = null;
  totalBytes: number | null = null;
  reported = false;

  constructor(
    readonly trigger: UpdateTrigger,
    stage: UpdateStage,
    now: number,
    id: string,
    targetVersion: string | null = null,
  ) {
    this.id = id;
    this.startedAt = now;
    this.stage = stage;
    this.stageStartedAt = now;
    this.targetVersion = targetVersion;
  }

  setStage(stage: UpdateStage, now: number): void {
    if (stage !== this.stage) {
      this.stage = stage;
      this.stageStartedAt = now;
    }
  }

  follow(phase: UpdatePhase, now: number): void {
    if (phase.phase === 'available' || phase.phase === 'ready') {
      this.targetVersion = phase.version;
    }
    if (phase.phase === 'downloading') {
      this.downloadedBytes = phase.downloaded;
      this.totalBytes = phase.total;
    }
    const stage = STAGE_OF_PHASE[phase.phase];
    if (stage !== null) {
      this.setStage(stage, now);
    }
  }

  // Null once a report was built: each attempt reports at most once.
  report(
    error: ClassifiedUpdateError,
    retryCount: number,
    nextDelay: number | null,
    now: number,
  ): FailureReport | null {
    if (this.reported) {
      return null;
    }
    this.reported = true;
    return {
      attempt_id: this.id,
      target_version: this.targetVersion,
      stage: this.stage,
      error_code: error.code,
      error_detail: error.detail,
      http_status: error.statusCode,
      elapsed_ms: Math.max(0, now - this.startedAt),
      stage_elapsed_ms: this.stage === 'unknown' ? null : Math.max(0, now - this.stageStartedAt),
      downloaded_bytes: this.downloadedBytes,
      total_bytes: this.totalBytes,
      retry_count: retryCount,
      trigger: this.trigger,
      next_retry_delay_ms: nextDelay,
    };
  }
}
