// The Gmail row's state and its three operations, one at a time: reading the connection,
// connecting through the browser (with a 120 s wait for the user to come back) and
// disconnecting.
import type { GmailConnection } from './gmailConnector';

export type GmailOperation = 'status' | 'connect' | 'disconnect';
export type GmailInfo = 'expired' | 'timedOut';
export type GmailError = 'connectFailed' | 'disconnectFailed' | 'statusFailed';

export interface GmailState {
  connected: boolean | null;
  operation: GmailOperation | null;
  waiting: boolean;
  info: GmailInfo | null;
  error: GmailError | null;
  dialogOpen: boolean;
}

export const INITIAL_GMAIL_STATE: GmailState = {
  connected: null,
  operation: null,
  waiting: false,
  info: null,
  error: null,
  dialogOpen: false,
};

export const CONNECT_WAIT_MS = 120_000;
export const STATUS_INTERVAL_MS = 10 * 60 * 1000;
export const NETWORK_RETURN_DELAY_MS = 300;

export interface GmailSteps {
  readConnection(signal: AbortSignal): Promise<GmailConnection>;
  requestConnectLink(signal: AbortSignal): Promise<string>;
  disconnect(signal: AbortSignal): Promise<GmailConnection>;
  openLink(url: string): Promise<void>;
  // The connector analytics of an attempt: begin, authorized, failed.
  reportAttempt(action: 'begin' | 'authorized' | 'failed'): void;
  track(name: string, properties?: Record<string, unknown>): void;
  onChange(state: GmailState): void;
}

const ERROR_OF: Record<GmailOperation, GmailError> = {
  status: 'statusFailed',
  connect: 'connectFailed',
  disconnect: 'disconnectFailed',
};

export class GmailController {
  private state: GmailState = INITIAL_GMAIL_STATE;
  private running: AbortController | null = null;
  private waitTimer: ReturnType<typeof setTimeout> | null = null;
  private stopped = false;

  constructor(private readonly steps: GmailSteps) {}

  current(): GmailState {
    return this.state;
  }

  stop(): void {
    this.stopped = true;
    this.running?.abort();
    this.clearWait();
  }

  checkStatus(): void {
    void this.run('status', async (signal) => {
      const previous = this.state.connected;
      const answer = await this.steps.readConnection(signal);
      if (previous === true && !answer.connected) {
        this.update({ connected: false, info: 'expired', dialogOpen: false });
      } else if (answer.connected) {
        this.clearWait();
        this.update({ connected: true, waiting: false, info: null });
      } else {
        this.update({ connected: answer.connected });
      }
    });
  }

  // The switch pressed while not connected.
  connect(): void {
    if (this.state.operation !== null || this.state.waiting) {
      return;
    }
    this.steps.reportAttempt('begin');
    this.update({ waiting: true, info: null });
    this.waitTimer = setTimeout(() => {
      this.waitTimer = null;
      if (this.state.waiting) {
        this.running?.abort();
        this.update({ waiting: false, info: 'timedOut' });
      }
    }, CONNECT_WAIT_MS);
    void this.run('connect', async (signal) => {
      const link = await this.steps.requestConnectLink(signal);
      await this.steps.openLink(link);
      this.steps.reportAttempt('authorized');
    });
  }

  openDisconnectDialog(): void {
    if (this.state.operation === null && !this.state.dialogOpen) {
      this.update({ dialogOpen: true });
      this.steps.track('connector_disconnect_confirm_view', { connector: 'gmail' });
    }
  }

  cancelDisconnect(): void {
    if (this.state.operation !== null) {
      return;
    }
    this.steps.track('connector_disconnect_confirm_click', {
      connector: 'gmail',
      entry: 'settings',
      action: 'cancel',
    });
    this.update({ dialogOpen: false });
  }

  confirmDisconnect(): void {
    if (this.state.operation !== null) {
      return;
    }
    this.steps.track('connector_disconnect_confirm_click', {
      connector: 'gmail',
      entry: 'settings',
      action: 'disconnect',
    });
    void this.run('disconnect', async (signal) => {
      const answer = await this.steps.disconnect(signal);
      this.clearWait();
      this.update({ connected: answer.connected, waiting: false, info: null, dialogOpen: false });
      if (!answer.connected) {
        this.steps.track('connector_disconnect', { connector: 'gmail', entry: 'settings' });
      }
    });
  }

  private async run(
    operation: GmailOperation,
    work: (signal: AbortSignal) => Promise<void>,
  ): Promise<void> {
    if (this.stopped || this.state.operation !== null) {
      return;
    }
    const abort = new AbortController();
    this.running = abort;
    this.update({ operation, error: null });
    try {
      await work(abort.signal);
    } catch (error) {
      if (!abort.signal.aborted && !this.stopped) {
        console.warn(`[gmail] ${operation} failed`, error);
        if (operation === 'connect') {
          this.clearWait();
          this.steps.reportAttempt('failed');
          this.update({ waiting: false });
        }
        this.update({ error: ERROR_OF[operation] });
      }
    } finally {
      if (this.running === abort) {
        this.running = null;
        if (!this.stopped) {
          this.update({ operation: null });
        }
      }
    }
  }

  private clearWait(): void {
    if (this.waitTimer !== null) {
      clearTimeout(this.waitTimer);
      this.waitTimer = null;
    }
  }

  private update(change: Partial<GmailState>): void {
    this.state = { ...this.state, ...change };
    if (!this.stopped) {
      this.steps.onChange(this.state);
    }
  }
}
