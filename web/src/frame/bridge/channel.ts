import { currentConnection } from './connection';
import { OrderedDelivery } from './orderedDelivery';

type MessageHandler<T> = (message: T) => void;

// A progress stream passed as a command argument. The native side numbers its messages and
// ends with a marker carrying the last index; the handler sees them in order, and is dropped
// once everything up to the marker was delivered.
export class Channel<T = unknown> {
  readonly id: string = crypto.randomUUID();
  private handler: MessageHandler<T> | null;

  constructor(onmessage?: MessageHandler<T>) {
    this.handler = onmessage ?? null;
    const channels = currentConnection().channels;
    const delivery = new OrderedDelivery<{ readable: boolean; value: unknown }>(
      (message) => this.hand(message),
      () => {
        this.handler = null;
        channels.delete(this.id);
      },
    );
    channels.set(this.id, {
      message(index, json) {
        let message: { readable: boolean; value: unknown };
        try {
          message = { readable: true, value: JSON.parse(json) };
        } catch {
          message = { readable: false, value: undefined };
        }
        delivery.push(index, message);
      },
      end: (lastIndex) => delivery.end(lastIndex),
    });
  }

  get onmessage(): MessageHandler<T> | null {
    return this.handler;
  }

  set onmessage(handler: MessageHandler<T> | null) {
    this.handler = handler;
  }

  toJSON(): { channelId: string } {
    return { channelId: this.id };
  }

  private hand(message: { readable: boolean; value: unknown }): void {
    if (!message.readable) {
      // Skipped, but still counted, so the messages after it are not held back.
      console.warn(`[bridge] dropped an unreadable message on channel ${this.id}`);
      return;
    }
    try {
      this.handler?.(message.value as T);
    } catch (error) {
      console.error(`[bridge] channel handler failed:`, error);
    }
  }
}
