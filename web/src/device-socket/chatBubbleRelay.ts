// Tells the pet once per finished assistant turn, so it can show the chat bubble.
import { businessOf } from './frames';

export type EmitTo = (target: string, event: string, payload: unknown) => Promise<void>;

export class ChatBubbleRelay {
  private account: string | null = null;
  private readonly turns = new Set<string>();

  constructor(private readonly emitTo: EmitTo) {}

  setAccount(account: string | null): void {
    if (account !== this.account) {
      this.account = account;
      this.turns.clear();
    }
  }

  receive(account: string, payload: unknown): void {
    const business = businessOf(payload);
    if (business?.type !== 'turn_status_update' || business.args.status !== 'completed') {
      return;
    }
    const turnId = business.args.turn_id;
    if (typeof turnId !== 'string' || this.turns.has(turnId)) {
      return;
    }
    this.setAccount(account);
    this.turns.add(turnId);
    this.emitTo('pet', 'assistant-chat-bubble://notification', {
      accountUid: account,
      turnId,
    }).catch((error: unknown) => {
      console.warn('[chat-bubble] notification relay failed', error);
    });
  }
}
