// The Ask window's side of a turn subscription: a socket-like object whose messages travel as
// window events through the main window's relay.
import { checkPayload, emitTo, type EventRecord, listen, type UnlistenFn } from '../../frame/bridge';
import { SUBSCRIPTION_RELEASED } from './limits';
import {
  clientMessageSchema,
  REQUEST_EVENT,
  RESPONSE_EVENT,
  responseEnvelopeSchema,
} from './messages';

export type BridgeEventType = 'open' | 'message' | 'error' | 'close';
export interface BridgeMessageEvent {
  readonly data: string;
}
export type BridgeListener = (event: BridgeMessageEvent | { code?: number; reason?: string }) => void;

// What `subscribeTurnStream` needs of a transport (the bridge, or a test's own).
export interface StreamTransport {
  readonly readyState: number;
  addEventListener(type: BridgeEventType, listener: BridgeListener): void;
  removeEventListener(type: BridgeEventType, listener: BridgeListener): void;
  send(text: string): void;
  close(code?: number, reason?: string): void;
}

// Only the main window relays the stream; responses stamped by another sender are dropped.
const RELAY_WINDOW = 'main';

export class AskStreamBridge implements StreamTransport {
  static readonly CONNECTING = 0;
  static readonly OPEN = 1;
  static readonly CLOSED = 3;

  readonly subscriptionId: string;
  private state = AskStreamBridge.CONNECTING;
  private readonly listeners = new Map<BridgeEventType, Set<BridgeListener>>();
  private unlisten: UnlistenFn | null = null;

  constructor(subscriptionId: string = crypto.randomUUID()) {
    this.subscriptionId = subscriptionId;
    listen(RESPONSE_EVENT, (record) => this.receive(record)).then(
      (unlisten) => {
        if (this.state === AskStreamBridge.CLOSED) {
          void unlisten();
          return;
        }
        this.unlisten = unlisten;
        this.state = AskStreamBridge.OPEN;
        this.dispatch('open', {});
      },
      () => this.dispatch('error', {}),
    );
  }

  get readyState(): number {
    return this.state;
  }

  addEventListener(type: BridgeEventType, listener: BridgeListener): void {
    let set = this.listeners.get(type);
    if (set === undefined) {
      set = new Set();
      this.listeners.set(type, set);
    }
    set.add(listener);
  }

  removeEventListener(type: BridgeEventType, listener: BridgeListener): void {
    this.listeners.get(type)?.delete(listener);
  }

  send(text: string): void {
    if (typeof text !== 'string' || this.state !== AskStreamBridge.OPEN) {
      throw new Error('Stream bridge unavailable');
    }
    const data = clientMessageSchema.parse(JSON.parse(text));
    emitTo(RELAY_WINDOW, REQUEST_EVENT, { subscriptionId: this.subscriptionId, data }).catch(() =>
      this.dispatch('error', {}),
    );
  }

  close(code = 1000, reason = SUBSCRIPTION_RELEASED): void {
    if (this.state === AskStreamBridge.CLOSED) {
      return;
    }
    this.state = AskStreamBridge.CLOSED;
    void this.unlisten?.();
    this.unlisten = null;
    emitTo(RELAY_WINDOW, REQUEST_EVENT, {
      subscriptionId: this.subscriptionId,
      data: { type: 'unsubscribe' },
    }).catch(() => undefined);
    this.dispatch('close', { code, reason });
  }

  private receive(record: EventRecord): void {
    if (this.state === AskStreamBridge.CLOSED || record.source !== RELAY_WINDOW) {
      return;
    }
    const response = checkPayload(responseEnvelopeSchema, record.payload);
    if (response === undefined || response.subscriptionId !== this.subscriptionId) {
      return;
    }
    this.dispatch('message', { data: JSON.stringify(response.data) });
  }

  private dispatch(type: BridgeEventType, event: Parameters<BridgeListener>[0]): void {
    for (const listener of [...(this.listeners.get(type) ?? [])]) {
      listener(event);
    }
  }
}
