// The main window's update controller: checks on its triggers, installs in the background,
// retries or blocks failures, keeps the offer (the prompt) and runs the user's action on it.
import { type AttemptRecord, AttemptRecordStore, failedPromptOf, type UpdatePrompt, versionReached } from './attemptRecord';
import { classifyUpdateError, type ClassifiedUpdateError, type UpdateErrorCode } from './classifyUpdateError';
import { phaseOfMessage, type UpdatePhase } from './progressPhase';
import { UpdateReportLimiter } from './reportLimiter';
import { UpdateRetryPolicy } from './retryPolicy';
import { UpdateAttempt, type UpdateTrigger } from './updateAttempt';

export const CHECK_TIMEOUT_MS = 30_000;
export const CONTROLLER_TICK_MS = 30_000;
export const RETRY_DELAYS_MS = [60_000, 300_000, 900_000, 1_800_000] as const;
export const QUIET_PERIOD_MS = 86_400_000;
export const NOTICE_DELAY_MIN_MS = 1_000;
export const NOTICE_DELAY_SPREAD_MS = 29_000;
export const RECOVERY_DIALOG_SPACING_MS = 5_000;

export type UpdateSource = 'main_app' | 'desktop_pet';

export interface RecoveryTexts {
  title: string;
  retry: string;
  later: string;
  download: string;
  permission: string;
  disk: string;
  signature: string;
  rollback: string;
  other: string;
}

export interface UpdateControllerDeps {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  // A progress channel handed to the install command.
  channel(onMessage: (message: unknown) => void): unknown;
  // Closes the Ask window and waits for it; throws when the Ask commands fail.
  closeAsk(): Promise<void>;
  track(name: string, properties: Record<string, unknown>): void;
  openExternalUrl(url: string): Promise<void>;
  websiteUrl: string;
  isOnline(): boolean;
  recoveryTexts(): RecoveryTexts;
  // Whether this page is visible and has the focus, for the recovery dialog.
  pageVisible(): boolean;
  pageFocused(): boolean;
  // Told the running version once it is known (the release notices follow it).
  onRunningVersion?(version: string): void;
  records?: AttemptRecordStore;
  now?: () => number;
  random?: () => number;
  uuid?: () => string;
}

export interface UpdateControllerState {
  readonly prompt: UpdatePrompt | null;
  readonly actionRunning: boolean;
}

const SAME_BLOCKED_VERSION = Symbol('same blocked version');

interface Blocked {
  readonly version: string | null;
  readonly code: UpdateErrorCode;
}

function samePrompt(a: UpdatePrompt | null, b: UpdatePrompt | null): boolean {
  return a === b || (a !== null && b !== null && a.version === b.version && a.kind === b.kind);
}

const MESSAGE_OF_CODE: Partial<Record<UpdateErrorCode, keyof RecoveryTexts>> = {
  permission_denied: 'permission',
  disk_full: 'disk',
  signature_invalid: 'signature',
  rollback_failed: 'rollback',
};

export class UpdateController {
  private state: UpdateControllerState = { prompt: null, actionRunning: false };
  private readonly listeners = new Set<() => void>();
  private readonly records: AttemptRecordStore;
  private readonly now: () => number;
  private readonly random: () => number;
  private readonly uuid: () => string;
  private readonly retryPolicy = new UpdateRetryPolicy();
  private readonly limiter = new UpdateReportLimiter();
  private checking = false;
  private ready = false;
  private failureStreak = 0;
  private retryAt = 0;
  private quietUntil = 0;
  private notices = 0;
  private noticeTimer: ReturnType<typeof setTimeout> | null = null;
  private blocked: Blocked | null = null;
  private recoveryCode: UpdateErrorCode | null = null;
  private dialogOpen = false;
  private dialogClosedAt: number | null = null;
  private disposed = false;

  constructor(private readonly deps: UpdateControllerDeps) {
    this.records = deps.records ?? new AttemptRecordStore();
    this.now = deps.now ?? Date.now;
    this.random = deps.random ?? Math.random;
    this.uuid = deps.uuid ?? (() => crypto.randomUUID());
  }

  snapshot(): UpdateControllerState {
    return this.state;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  dispose(): void {
    this.disposed = true;
    if (this.noticeTimer !== null) {
      clearTimeout(this.noticeTimer);
      this.noticeTimer = null;
    }
    this.listeners.clear();
  }

  // Launch: square the stored record with the running version, then check.
  async start(): Promise<void> {
    try {
      const running = await this.deps.invoke('plugin:app|version');
      if (typeof running !== 'string') {
        throw new Error('no version text');
      }
      this.deps.onRunningVersion?.(running);
      this.reconcile(running);
    } catch (error) {
      console.warn('Could not reconcile update attempt', error);
    }
    await this.check('launch');
  }

  private reconcile(running: string): void {
    const record = this.records.read();
    if (record === null) {
      return;
    }
    if (versionReached(running, record.version)) {
      this.records.remove();
      return;
    }
    if (record.pendingInstall) {
      // The last run ended in the middle of an installation: that counts as a failure.
      this.records.write({
        version: record.version,
        firstFailedAt: record.firstFailedAt ?? this.now(),
        pendingInstall: false,
      });
    }
    this.applyFailedPromptRule(this.records.read());
  }

  // The 30-second tick.
  tick(): void {
    if (!this.ready) {
      this.applyFailedPromptRule(this.records.read());
    }
    void this.check('timer');
  }

  // Window focus or document visibility.
  onFocusOrVisibility(visible: boolean): void {
    if (visible) {
      void this.check('focus');
    }
    void this.considerRecoveryDialog();
  }

  onOnline(): void {
    void this.check('online');
  }

  onReleaseNotice(): void {
    this.notices += 1;
    if (this.noticeTimer !== null) {
      return;
    }
    const delay = NOTICE_DELAY_MIN_MS + this.random() * NOTICE_DELAY_SPREAD_MS;
    this.noticeTimer = setTimeout(() => {
      this.noticeTimer = null;
      this.quietUntil = 0;
      void this.check('release_push');
    }, delay);
  }

  async check(trigger: UpdateTrigger): Promise<void> {
    if (this.disposed || this.ready || this.checking || !this.deps.isOnline()) {
      return;
    }
    if (
      this.blocked !== null &&
      trigger !== 'manual' &&
      trigger !== 'release_push' &&
      !(trigger === 'timer' && this.now() >= this.quietUntil)
    ) {
      return;
    }
    if (trigger === 'manual') {
      this.retryPolicy.reset();
      this.blocked = null;
      this.recoveryCode = null;
      this.retryAt = 0;
      this.quietUntil = 0;
      this.failureStreak = 0;
    }
    const now = this.now();
    if (now < this.quietUntil || now < this.retryAt) {
      return;
    }
    this.checking = true;
    const noticesBefore = this.notices;
    const attempt = new UpdateAttempt(trigger, 'check', now, this.uuid());
    const failure = { handled: false };
    try {
      const installed = await this.checkAndInstall(attempt, failure);
      this.limiter.reset();
      if (this.blocked === null) {
        this.retryPolicy.reset();
      }
      this.failureStreak = 0;
      this.retryAt = 0;
      this.quietUntil = this.now() + QUIET_PERIOD_MS;
      if (installed !== null) {
        this.ready = true;
        this.records.remove();
        this.setPrompt({ version: installed, kind: 'ready' });
      } else {
        this.setPrompt(failedPromptOf(this.records.read(), this.now()));
      }
    } catch (error) {
      if (error === SAME_BLOCKED_VERSION) {
        this.quietUntil = this.now() + QUIET_PERIOD_MS;
      } else {
        if (!failure.handled) {
          failure.handled = true;
          this.handleFailure(attempt, error);
        }
        console.warn('Update download/install failed (fail open)', error);
      }
    } finally {
      this.checking = false;
      if (this.notices !== noticesBefore && !this.ready) {
        this.quietUntil = 0;
      }
    }
    void this.considerRecoveryDialog();
  }

  private async checkAndInstall(
    attempt: UpdateAttempt,
    failure: { handled: boolean },
  ): Promise<string | null> {
    this.onPhase(attempt, { phase: 'checking' });
    const update = (await this.deps.invoke('plugin:updater|check', {
      timeout: CHECK_TIMEOUT_MS,
    })) as { rid: number; version: string } | null;
    if (update === null || update === undefined) {
      return null;
    }
    try {
      this.onPhase(attempt, { phase: 'available', version: update.version });
      const channel = this.deps.channel((message) => this.onPhase(attempt, phaseOfMessage(message)));
      await this.deps.invoke('install_cached_update', { rid: update.rid, onEvent: channel });
    } catch (error) {
      if (error !== SAME_BLOCKED_VERSION && !failure.handled) {
        failure.handled = true;
        this.handleFailure(attempt, error);
      }
      throw error;
    } finally {
      this.deps.invoke('plugin:resources|close', { rid: update.rid }).catch((error: unknown) => {
        console.warn('Failed to release updater resource', error);
      });
    }
    this.onPhase(attempt, { phase: 'ready', version: update.version });
    return update.version;
  }

  private onPhase(attempt: UpdateAttempt, phase: UpdatePhase): void {
    if (phase.phase === 'available' && this.blocked !== null) {
      if (this.blocked.version === phase.version) {
        throw SAME_BLOCKED_VERSION;
      }
      this.blocked = null;
      this.recoveryCode = null;
      this.retryPolicy.reset();
    }
    attempt.follow(phase, this.now());
    if (phase.phase === 'available') {
      const stored = this.records.read();
      this.records.write({
        version: phase.version,
        firstFailedAt: stored?.version === phase.version ? stored.firstFailedAt : null,
        pendingInstall: true,
      });
    }
  }

  private handleFailure(attempt: UpdateAttempt, error: unknown): void {
    const now = this.now();
    const delay = RETRY_DELAYS_MS[Math.min(this.failureStreak, RETRY_DELAYS_MS.length - 1)];
    this.failureStreak += 1;
    const target = attempt.targetVersion;
    if (target !== null) {
      const stored = this.records.read();
      const record: AttemptRecord = {
        version: target,
        firstFailedAt:
          stored?.version === target && stored.firstFailedAt !== null ? stored.firstFailedAt : now,
        pendingInstall: false,
      };
      this.records.write(record, 'Could not persist update failure');
      this.setPrompt(failedPromptOf(record, now));
    }
    const classified = classifyUpdateError(error);
    let nextDelay: number | null = null;
    if (this.retryPolicy.shouldRetry(target, classified.code, classified.statusCode)) {
      nextDelay = Math.round(delay * (1 + this.random() * 0.2));
    } else if (this.blocked === null) {
      this.blocked = { version: target, code: classified.code };
      this.recoveryCode = classified.code;
    }
    this.retryAt = nextDelay === null ? 0 : now + nextDelay;
    this.quietUntil = nextDelay === null ? now + QUIET_PERIOD_MS : this.retryAt;
    this.report(attempt, classified, nextDelay);
  }

  private report(
    attempt: UpdateAttempt,
    classified: ClassifiedUpdateError,
    nextDelay: number | null,
  ): void {
    const now = this.now();
    const report = attempt.report(
      classified,
      this.limiter.retryCount(attempt.targetVersion),
      nextDelay,
      now,
    );
    if (report !== null && this.limiter.pass(report, now)) {
      this.deps.track('update_failed', { ...report });
    }
  }

  applyFailedPromptRule(record: AttemptRecord | null): void {
    this.setPrompt(failedPromptOf(record, this.now()));
  }

  private setPrompt(prompt: UpdatePrompt | null): void {
    if (samePrompt(this.state.prompt, prompt)) {
      return;
    }
    this.update({ prompt });
  }

  private update(change: Partial<UpdateControllerState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of [...this.listeners]) {
      listener();
    }
  }

  async runUpdate(source: UpdateSource = 'main_app'): Promise<void> {
    const prompt = this.state.prompt;
    if (prompt === null || this.state.actionRunning) {
      return;
    }
    this.update({ actionRunning: true });
    try {
      this.deps.track(prompt.kind === 'failed' ? 'update_official_website_click' : 'update_click', {
        source,
      });
      const attempt = new UpdateAttempt('manual', 'unknown', this.now(), this.uuid(), prompt.version);
      if (prompt.kind === 'failed') {
        await this.deps.openExternalUrl(this.deps.websiteUrl);
      } else {
        try {
          await this.deps.closeAsk();
          attempt.setStage('relaunch', this.now());
          await this.deps.invoke('plugin:process|restart');
        } catch (error) {
          this.report(attempt, classifyUpdateError(error), null);
          await this.deps.openExternalUrl(this.deps.websiteUrl);
        }
      }
    } catch (error) {
      console.error('Update action failed', error);
    } finally {
      this.update({ actionRunning: false });
    }
  }

  // The recovery dialog of a blocked failure, when the page is in front and no check runs.
  async considerRecoveryDialog(): Promise<void> {
    const code = this.recoveryCode;
    if (
      code === null ||
      this.checking ||
      this.dialogOpen ||
      this.disposed ||
      !this.deps.pageVisible() ||
      !this.deps.pageFocused() ||
      (this.dialogClosedAt !== null && this.now() - this.dialogClosedAt < RECOVERY_DIALOG_SPACING_MS)
    ) {
      return;
    }
    this.dialogOpen = true;
    const texts = this.deps.recoveryTexts();
    const rollback = code === 'rollback_failed';
    const okLabel = rollback ? texts.download : texts.retry;
    try {
      const answer = await this.deps.invoke('plugin:dialog|message', {
        message: texts[MESSAGE_OF_CODE[code] ?? 'other'],
        title: texts.title,
        kind: 'warning',
        okButtonLabel: okLabel,
        cancelButtonLabel: texts.later,
      });
      this.dialogOpen = false;
      this.dialogClosedAt = this.now();
      if (answer === 'Ok' || answer === okLabel) {
        if (rollback) {
          await this.deps.openExternalUrl(this.deps.websiteUrl);
        } else {
          await this.check('manual');
        }
      }
    } catch (error) {
      this.dialogOpen = false;
      this.dialogClosedAt = this.now();
      console.warn('Could not show update recovery dialog', error);
    }
  }
}
