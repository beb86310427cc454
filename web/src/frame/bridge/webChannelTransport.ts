import type { BridgeTransport, TransportAnswer, TransportInbound } from './transport';

interface Signal<Args extends unknown[]> {
  connect(slot: (...args: Args) => void): void;
}

// The object the shell hands each page through the web channel.
export interface WebChannelBridge {
  invoke(callId: string, name: string, argsJson: string): void;
  label(callback: (label: string) => void): void;
  readonly answered: Signal<[callId: string, ok: boolean, json: string]>;
  readonly eventDelivered: Signal<[event: string, payloadJson: string, source: string]>;
  readonly channelMessage: Signal<[channelId: string, index: number, json: string]>;
  readonly channelEnd: Signal<[channelId: string, index: number]>;
}

declare global {
  interface Window {
    __zorlanBridge?: Promise<WebChannelBridge>;
  }
}

export function createWebChannelTransport(source: Promise<WebChannelBridge>): BridgeTransport {
  const pending = new Map<string, (answer: TransportAnswer) => void>();
  // The native object outlives a page reload, so a late answer to the previous page must not
  // match a call of this one: ids carry a per-page prefix.
  const prefix = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
  let nextCall = 0;

  const ready = source.then((bridge) => {
    bridge.answered.connect((callId, ok, json) => {
      const settle = pending.get(callId);
      if (settle !== undefined) {
        pending.delete(callId);
        settle({ ok, json });
      }
    });
    return bridge;
  });

  return {
    async call(name, argsJson) {
      const bridge = await ready;
      nextCall += 1;
      const callId = `${prefix}-${nextCall}`;
      return new Promise<TransportAnswer>((resolve) => {
        pending.set(callId, resolve);
        bridge.invoke(callId, name, argsJson);
      });
    },
    attach(inbound: TransportInbound) {
      ready.then(
        (bridge) => {
          bridge.eventDelivered.connect((event, payloadJson, from) =>
            inbound.event(event, payloadJson, from),
          );
          bridge.channelMessage.connect((id, index, json) =>
            inbound.channelMessage(id, index, json),
          );
          bridge.channelEnd.connect((id, index) => inbound.channelEnd(id, index));
        },
        // Calls report the missing bridge; there is nothing to listen to.
        () => undefined,
      );
    },
    async label() {
      const bridge = await ready;
      return new Promise<string>((resolve) => bridge.label(resolve));
    },
  };
}

// The transport of this page: the shell's bridge object, or a refusal when the page runs
// outside the application.
export function pageTransport(): BridgeTransport {
  const source =
    typeof window !== 'undefined' && window.__zorlanBridge !== undefined
      ? window.__zorlanBridge
      : Promise.reject(new Error('the desktop bridge is not available in this page'));
  return createWebChannelTransport(source);
}
