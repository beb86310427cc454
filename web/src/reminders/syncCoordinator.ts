// Keeps the native replica of one account in step with the back end: activation under an
// epoch of our own, one exchange at a time (the head of the queue sent, or the snapshot
// fetched), a refresh every 5 minutes, retries after failures, and commits that wait for the
// activation. Work begun for an account that is no longer current is dropped silently.
import { errorText } from '../frame/bridge/commandError';
import { isLastingCommitRefusal } from './lastingRefusals';
import type { ReminderNativeClient } from './nativeClient';
import {
  checked,
  type ConflictOutcome,
  operationSchema,
  type ReminderAccountState,
  type ReminderOperation,
  type ReminderOperationAnswer,
  type ReminderOperationInput,
  type ReminderOperationResult,
  type ReminderSnapshot,
} from './schemas';
import { isLastingServerRefusal } from './serverRefusal';

export const REFRESH_INTERVAL_MS = 5 * 60_000;
export const RETRY_DELAYS_MS: readonly number[] = [1000, 5000, 15000, 60000];

export interface SyncCoordinatorDeps {
  native: ReminderNativeClient;
  list(accountId: string, signal: AbortSignal): Promise<ReminderSnapshot>;
  send(
    accountId: string,
    operation: ReminderOperation,
    signal: AbortSignal,
  ): Promise<ReminderOperationAnswer>;
  onState(accountId: string, state: ReminderAccountState): void;
  onConflict(outcome: ConflictOutcome): void;
  onError(error: unknown): void;
  // The native side could not activate the account (a failed write, say); it is tried again
  // after the retry delays unless the replica itself is unusable.
  onActivationError?(error: unknown): void;
  // The server refused a queued change for good; the reminder shows the server's state again.
  onRefusal?(operation: ReminderOperation, message: string): void;
  // The commit failures the user may read, in the interface language.
  texts: { signInBeforeEditing(): string; accountChangedBeforeSave(): string };
  warn?: (...data: unknown[]) => void;
  refreshIntervalMs?: number;
  retryDelaysMs?: readonly number[];
}

interface Account {
  readonly id: string;
  readonly epoch: number;
  activated: boolean;
}

const DISPOSED = 'Reminder sync coordinator is disposed.';
const FALLBACK_DELAY_MS = 1000;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const settled = (work: Promise<unknown>) => work.then(
  () => undefined,
  () => undefined,
);

export class ReminderSyncCoordinator {
  private current: Account | null = null;
  private epochCounter = 0;
  private activation: Promise<unknown> = Promise.resolve();
  private exchange: AbortController | null = null;
  private refreshTimer: ReturnType<typeof setTimeout> | null = null;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private activationTimer: ReturnType<typeof setTimeout> | null = null;
  private retryCount = 0;
  private loopRunning = false;
  private syncRequested = false;
  private disposed = false;

  constructor(private readonly deps: SyncCoordinatorDeps) {}

  // The account the coordinator works for, once its activation has answered.
  activeAccountId(): string | null {
    return this.current?.activated ? this.current.id : null;
  }

  activate(accountId: string | null): Promise<ReminderAccountState | null> {
    if (this.disposed) {
      return Promise.reject(new Error(DISPOSED));
    }
    const epoch = ++this.epochCounter;
    this.stopWork();
    const account: Account | null = accountId === null ? null : { id: accountId, epoch, activated: false };
    this.current = account;
    return this.chainActivation(account, epoch, 0);
  }

  // One native activation after the one before it; a failure for the current epoch is
  // reported and, unless it is lasting, tried again under the same epoch.
  private chainActivation(
    account: Account | null,
    epoch: number,
    attempt: number,
  ): Promise<ReminderAccountState | null> {
    const run = settled(this.activation).then(async () => {
      let state: ReminderAccountState | null;
      try {
        state = await this.deps.native.activate(account?.id ?? null, epoch);
      } catch (error) {
        if (!this.disposed && this.epochCounter === epoch) {
          this.deps.onActivationError?.(error);
          if (!isLastingCommitRefusal(error)) {
            this.armActivationRetry(account, epoch, attempt);
          }
        }
        throw error;
      }
      if (this.disposed || this.epochCounter !== epoch) {
        return null;
      }
      if (account !== null && state !== null) {
        account.activated = true;
        this.deps.onState(account.id, state);
        this.armRefresh();
        this.requestSync();
      }
      return state;
    });
    this.activation = run;
    return run;
  }

  private armActivationRetry(account: Account | null, epoch: number, attempt: number): void {
    this.clearTimer('activationTimer');
    this.activationTimer = setTimeout(() => {
      this.activationTimer = null;
      if (!this.disposed && this.epochCounter === epoch) {
        this.chainActivation(account, epoch, attempt + 1).catch(() => {});
      }
    }, this.retryDelay(attempt));
  }

  requestSync(): void {
    if (this.disposed || !this.current?.activated) {
      return;
    }
    this.syncRequested = true;
    if (!this.loopRunning) {
      void this.runLoop();
    }
  }

  async commit(input: ReminderOperationInput): Promise<ReminderAccountState> {
    // A malformed operation stays malformed: it is refused before anything waits.
    const operation = checked(operationSchema, input, 'reminder operation');
    await this.activationSettled();
    const account = this.current;
    if (this.disposed || account === null || !account.activated) {
      throw new Error(this.deps.texts.signInBeforeEditing());
    }
    let attempt = 0;
    while (this.isCurrent(account)) {
      try {
        const state = await this.deps.native.commit(account.id, account.epoch, operation);
        if (this.isCurrent(account)) {
          this.deps.onState(account.id, state);
          this.requestSync();
          return state;
        }
      } catch (error) {
        if (!this.isCurrent(account)) {
          break;
        }
        // Retrying every minute for as long as the account stays would never succeed.
        if (isLastingCommitRefusal(error)) {
          throw new Error(errorText(error));
        }
        this.deps.onError(error);
        await sleep(this.retryDelay(attempt));
        attempt += 1;
      }
    }
    throw new Error(this.deps.texts.accountChangedBeforeSave());
  }

  async refreshLocalStateAndSync(): Promise<ReminderAccountState | null> {
    await this.activationSettled();
    const account = this.current;
    if (this.disposed || account === null || !account.activated) {
      return null;
    }
    try {
      const state = await this.deps.native.getState(account.id, account.epoch);
      if (!this.isCurrent(account)) {
        return null;
      }
      this.deps.onState(account.id, state);
      return state;
    } finally {
      if (this.isCurrent(account)) {
        this.requestSync();
      }
    }
  }

  deactivate(): void {
    this.epochCounter += 1;
    this.current = null;
    this.stopWork();
  }

  dispose(): void {
    this.disposed = true;
    this.deactivate();
  }

  private stopWork(): void {
    this.exchange?.abort();
    this.exchange = null;
    this.syncRequested = false;
    this.retryCount = 0;
    this.clearTimer('refreshTimer');
    this.clearTimer('retryTimer');
    this.clearTimer('activationTimer');
  }

  private clearTimer(which: 'refreshTimer' | 'retryTimer' | 'activationTimer'): void {
    if (this[which] !== null) {
      clearTimeout(this[which]);
      this[which] = null;
    }
  }

  // Waits until no activation is in progress, including one begun while waiting.
  private async activationSettled(): Promise<void> {
    let chain: Promise<unknown>;
    do {
      chain = this.activation;
      await settled(chain);
    } while (chain !== this.activation);
  }

  private isCurrent(account: Account): boolean {
    return (
      !this.disposed &&
      this.current !== null &&
      this.current.id === account.id &&
      this.current.epoch === account.epoch
    );
  }

  private retryDelay(attempt: number): number {
    const delays = this.deps.retryDelaysMs ?? RETRY_DELAYS_MS;
    return delays[Math.min(attempt, 3)] ?? FALLBACK_DELAY_MS;
  }

  private armRefresh(): void {
    this.clearTimer('refreshTimer');
    const account = this.current;
    if (account === null) {
      return;
    }
    this.refreshTimer = setTimeout(() => {
      this.refreshTimer = null;
      if (this.isCurrent(account)) {
        this.requestSync();
        this.armRefresh();
      }
    }, this.deps.refreshIntervalMs ?? REFRESH_INTERVAL_MS);
  }

  private armRetry(account: Account): void {
    if (this.retryTimer !== null) {
      return;
    }
    const delay = this.retryDelay(this.retryCount);
    this.retryCount += 1;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      if (this.isCurrent(account)) {
        this.requestSync();
      }
    }, delay);
  }

  private async runLoop(): Promise<void> {
    this.loopRunning = true;
    try {
      while (!this.disposed && this.syncRequested) {
        this.syncRequested = false;
        const account = this.current;
        if (account === null || !account.activated) {
          break;
        }
        const controller = new AbortController();
        this.exchange = controller;
        try {
          await this.exchangeOnce(account, controller.signal);
        } catch (error) {
          if (this.isCurrent(account) && !controller.signal.aborted) {
            this.deps.onError(error);
            this.armRetry(account);
            if (this.exchange === controller) {
              this.exchange = null;
            }
            break;
          }
        }
        if (this.exchange === controller) {
          this.exchange = null;
        }
      }
    } finally {
      this.loopRunning = false;
      if (!this.disposed && this.syncRequested) {
        void this.runLoop();
      }
    }
  }

  private async exchangeOnce(account: Account, signal: AbortSignal): Promise<void> {
    const state = await this.deps.native.getState(account.id, account.epoch);
    if (!this.isCurrent(account)) {
      return;
    }
    const head = state.pendingOperations[0];
    const { result, snapshot } =
      head === undefined
        ? { result: null, snapshot: await this.deps.list(account.id, signal) }
        : await this.sendHead(account, head, signal);
    if (!this.isCurrent(account)) {
      return;
    }
    const reply = await this.deps.native.applySync(account.id, account.epoch, result, snapshot);
    if (!this.isCurrent(account)) {
      return;
    }
    this.retryCount = 0;
    this.deps.onState(account.id, reply.account);
    if (reply.conflictOutcome !== null) {
      this.deps.onConflict(reply.conflictOutcome);
    }
    if (reply.account.pendingOperations.length > 0) {
      this.syncRequested = true;
    }
  }

  // The server's answer for the head of the queue. When the server refuses that operation for
  // good, its state wins: the operation leaves the queue as a stale one, so it cannot block
  // every later operation.
  private async sendHead(
    account: Account,
    head: ReminderOperation,
    signal: AbortSignal,
  ): Promise<{ result: ReminderOperationResult; snapshot: ReminderSnapshot }> {
    try {
      return await this.deps.send(account.id, head, signal);
    } catch (error) {
      if (!isLastingServerRefusal(error) || signal.aborted || !this.isCurrent(account)) {
        throw error;
      }
      (this.deps.warn ?? console.warn)(
        `[reminders] the server refused operation ${head.operationId}; its state wins:`,
        error.message,
      );
      this.deps.onRefusal?.(head, error.message);
      const snapshot = await this.deps.list(account.id, signal);
      return {
        result: {
          operationId: head.operationId,
          reminderId: head.reminderId,
          outcome: 'stale_generation',
          replayed: false,
          currentScheduleGeneration: null,
        },
        snapshot,
      };
    }
  }
}
