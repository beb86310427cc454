import { ListenerTable } from './listenerTable';
import type { BridgeTransport } from './transport';
import { pageTransport } from './webChannelTransport';

export interface ChannelReceiver {
  message(index: number, json: string): void;
  end(lastIndex: number): void;
}

// One transport with the page-side state that routes what it delivers.
export interface Connection {
  readonly transport: BridgeTransport;
  readonly listeners: ListenerTable;
  readonly channels: Map<string, ChannelReceiver>;
}

let active: Connection | null = null;

function connect(transport: BridgeTransport): Connection {
  const connection: Connection = {
    transport,
    listeners: new ListenerTable(),
    channels: new Map(),
  };
  transport.attach({
    event(name, payloadJson, source) {
      let payload: unknown;
      try {
        payload = JSON.parse(payloadJson);
      } catch {
        console.warn(`[bridge] dropped ${name}: unreadable payload`);
        return;
      }
      connection.listeners.dispatch(name, payload, source);
    },
    channelMessage(channelId, index, json) {
      connection.channels.get(channelId)?.message(index, json);
    },
    channelEnd(channelId, lastIndex) {
      connection.channels.get(channelId)?.end(lastIndex);
    },
  });
  return connection;
}

export function currentConnection(): Connection {
  active ??= connect(pageTransport());
  return active;
}

// Replaces the page's transport (tests install a fake); listeners and channels of the
// previous one are forgotten.
export function installTransport(transport: BridgeTransport): void {
  active = connect(transport);
}

// Back to the page's own bridge, connected on next use.
export function resetTransport(): void {
  active = null;
}
