// Tells the Ask window when the assistant's usage changed or must be read again. A failed
// emit is retried while the account and the emission stay the same; a newer one replaces it.
import { businessOf } from './frames';
import type { EmitTo } from './chatBubbleRelay';

export const USAGE_RETRY_DELAYS_MS = [1000, 2000, 4000] as const;

interface Emission {
  readonly event: string;
  readonly payload: Record<string, unknown>;
}

export class UsageRelay {
  private account: string | null = null;
  private pending: Emission | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly emitTo: EmitTo) {}

  setAccount(account: string | null): void {
    if (account !== this.account) {
      this.account = account;
      this.cancel();
    }
  }

  receive(account: string, payload: unknown): void {
    const business = businessOf(payload);
    if (business?.type === 'assistant_usage_update') {
      this.setAccount(account);
      this.start({
        event: 'assistant-usage://changed',
        payload: { ...business.args, accountId: account },
      });
    }
  }

  recover(account: string): void {
    this.setAccount(account);
    this.start({ event: 'assistant-usage://recovered', payload: { accountId: account } });
  }

  dispose(): void {
    this.cancel();
    this.account = null;
  }

  private cancel(): void {
    if (this.timer !== null) {
      clearTimeout(this.timer);
      this.timer = null;
    }
    this.pending = null;
  }

  private start(emission: Emission): void {
    this.cancel();
    this.pending = emission;
    this.attempt(emission, this.account, 0);
  }

  private attempt(emission: Emission, account: string | null, retries: number): void {
    this.emitTo('ask', emission.event, emission.payload).catch((error: unknown) => {
      if (this.pending !== emission || this.account !== account) {
        return;
      }
      const delay = USAGE_RETRY_DELAYS_MS[retries];
      if (delay === undefined) {
        console.warn('[device-socket] usage relay gave up', error);
        this.pending = null;
        return;
      }
      this.timer = setTimeout(() => {
        this.timer = null;
        if (this.pending === emission && this.account === account) {
          this.attempt(emission, account, retries + 1);
        }
      }, delay);
    });
  }
}
