// What keeps a message from being sent: the region gate, the daily limit and the usage state,
// shown as the view's single block.
import { AssistantApiError, type UsageState } from '../api';
import type { ConversationCore } from './conversationCore';
import type { AskBlock } from './conversationView';

export class UsageGate {
  private regionBlocked = false;
  private dailyLimit: number | null | undefined = undefined;
  private usage: UsageState | null = null;

  constructor(private readonly core: ConversationCore) {}

  // A new account starts with nothing known.
  forget(): void {
    this.regionBlocked = false;
    this.dailyLimit = undefined;
    this.usage = null;
  }

  async refreshUsage(): Promise<void> {
    const accountId = this.core.accountId;
    try {
      const { usage } = await this.core.deps.client.getUsage(undefined);
      if (accountId !== this.core.accountId) {
        return;
      }
      const wasExhausted = this.usage?.state === 'exhausted';
      this.usage = usage;
      // Told only while the user can see the panel say so.
      if (usage.state === 'exhausted' && !wasExhausted && this.core.shown && (this.core.deps.visible?.() ?? true)) {
        this.core.deps.track('usage_exhausted');
      }
      this.updateBlock();
    } catch (error) {
      console.warn('[ask] usage unavailable', error);
    }
  }

  async refreshRegion(): Promise<void> {
    const accountId = this.core.accountId;
    try {
      const region = await this.core.deps.client.getAskRegionAvailability(undefined);
      if (accountId === this.core.accountId) {
        this.regionBlocked = !region.regionAllowed;
        this.updateBlock();
      }
    } catch (error) {
      console.warn('[ask] region availability unknown', error);
    }
  }

  // Each reopening lifts the daily limit: the back end says again when it still holds.
  liftDailyLimit(): void {
    if (this.dailyLimit !== undefined) {
      this.dailyLimit = undefined;
      this.updateBlock();
    }
  }

  // A refusal of the region gate: the composer gets its text back.
  regionRefused(): void {
    this.regionBlocked = true;
    this.updateBlock();
  }

  // A refusal for the daily limit or metering, with what the back end said about it.
  limitReached(code: string, apiError: AssistantApiError | null): void {
    if (code === 'ASK_DAILY_LIMIT_EXCEEDED') {
      this.dailyLimit = apiError?.dailyLimit ?? null;
    } else if (apiError?.usage != null) {
      this.usage = apiError.usage;
    }
    this.updateBlock();
  }

  private updateBlock(): void {
    let block: AskBlock | null = null;
    if (this.regionBlocked) {
      block = { kind: 'region' };
    } else if (this.dailyLimit !== undefined) {
      block = { kind: 'daily-limit', limit: this.dailyLimit };
    } else if (this.usage !== null && this.usage.state !== 'available') {
      block = { kind: 'usage', usage: this.usage };
    }
    this.core.update({ block });
  }
}
