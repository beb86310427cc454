// What the page needs from the native side: the window's web-channel object in the
// application, an in-memory fake in tests. Everything crosses as JSON text.

export interface TransportAnswer {
  readonly ok: boolean;
  // The value's JSON when ok, else the error value's JSON.
  readonly json: string;
}

// Traffic the native side pushes to the page.
export interface TransportInbound {
  event(name: string, payloadJson: string, source: string): void;
  channelMessage(channelId: string, index: number, json: string): void;
  channelEnd(channelId: string, lastIndex: number): void;
}

export interface BridgeTransport {
  call(name: string, argsJson: string): Promise<TransportAnswer>;
  // Called once, by the connection that uses this transport.
  attach(inbound: TransportInbound): void;
  label(): Promise<string>;
}
