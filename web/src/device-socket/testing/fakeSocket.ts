// A WebSocket stand-in for tests: the test opens it, plays the service's frames into it and
// reads what the client sent. Closing reports the close event on a later turn, as browsers do.
import type { SocketLike } from '../deviceSocket';

export { memoryStorage } from '../../frame/diagnostics/testing/memoryArea';

export class FakeSocket implements SocketLike {
  readyState = 0;
  readonly sent: Record<string, any>[] = [];
  closedWith: { code?: number; reason?: string } | null = null;
  onopen: SocketLike['onopen'] = null;
  onclose: SocketLike['onclose'] = null;
  onmessage: SocketLike['onmessage'] = null;
  onerror: SocketLike['onerror'] = null;

  constructor(readonly url: string) {}

  send(data: string): void {
    if (this.readyState !== 1) {
      throw new Error('socket not open');
    }
    this.sent.push(JSON.parse(data));
  }

  close(code?: number, reason?: string): void {
    if (this.readyState === 3) {
      return;
    }
    this.readyState = 3;
    this.closedWith = { code, reason };
    const onclose = this.onclose;
    queueMicrotask(() => onclose?.({ code: code ?? 1005, reason: reason ?? '' }));
  }

  open(): void {
    this.readyState = 1;
    this.onopen?.({});
  }

  // The service's frame, as JSON text (or raw text when given a string).
  receive(frame: unknown): void {
    this.onmessage?.({ data: typeof frame === 'string' ? frame : JSON.stringify(frame) });
  }

  // The connection lost from the service's side.
  drop(code = 1006, reason = ''): void {
    this.readyState = 3;
    this.onclose?.({ code, reason });
  }

  sentOfType(type: string): Record<string, any>[] {
    return this.sent.filter((frame) => frame.type === type);
  }
}

let counter = 0;

// Frame ids and times the tests can predict: ids count up, time is the fake clock's.
export const testStamp = {
  id: () => `frame-${++counter}`,
  now: () => Date.now(),
};

export function serviceFrame<T extends Record<string, unknown>>(type: string, fields: T = {} as T) {
  return { type, id: `svc-${++counter}`, timestamp: new Date().toISOString(), ...fields };
}
