// Server messages for tests and the benchmark, including ones of an exact size in UTF-8 bytes.
import type { BridgeEventType, BridgeListener, StreamTransport } from '../askStreamBridge';
import { utf8Bytes } from '../previewSchema';

export const TURN_ID = '6f1c2a9e-0b7d-4c1e-9a53-2f8e4d6b7c10';
export const OTHER_TURN_ID = '0d3b5e7f-1a2c-4e6d-8f90-a1b2c3d4e5f6';
export const RUN_ID = '9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d';
export const GENERATION = '1b2c3d4e-5f60-4718-8293-a4b5c6d7e8f9';
const TIMESTAMP = '2026-01-02T03:04:05.000Z';

export function turnEvent(type: string, payload: Record<string, unknown> = {}, sequence = 0, turnId = TURN_ID) {
  return { turnId, attempt: 1, sequence, timestamp: TIMESTAMP, type, payload };
}

export const ready = (turnId = TURN_ID, version = 4) => ({ type: 'ready', version, turnId });

export function eventMessage(frameId: number, type: string, payload: Record<string, unknown> = {}, turnId = TURN_ID) {
  return { type: 'event', frameId, cursor: `1-${frameId}`, event: turnEvent(type, payload, frameId, turnId) };
}

export const finalEvent = (content = 'Done.') => ({
  event: { kind: 'ordinary', eventId: 'e-1', turnId: TURN_ID, author: 'assistant', content, createdAt: TIMESTAMP },
  toolSnapshot: null,
});

// A "turn.delta" message of exactly `bytes` bytes of JSON text (at least about 200).
export function deltaMessageOfBytes(frameId: number, bytes: number): string {
  const build = (text: string) => JSON.stringify(eventMessage(frameId, 'turn.delta', { text }));
  const base = utf8Bytes(build('x'));
  const text = 'x'.repeat(1 + bytes - base);
  const message = build(text);
  if (utf8Bytes(message) !== bytes) {
    throw new Error(`cannot build a delta of ${bytes} bytes`);
  }
  return message;
}

// A valid version 2 preview message of exactly `bytes` bytes: its answer text, made of
// characters JSON escapes to six bytes, appears twice (snapshot and last segment), and a
// progress segment of plain letters pads it to the byte.
export function previewMessageOfBytes(frameId: number, bytes: number): string {
  const build = (answerLength: number, padding: number) => {
    const answer = '\u0001'.repeat(answerLength);
    const progress = 'p'.repeat(padding + 1);
    return JSON.stringify(
      eventMessage(frameId, 'turn.preview', {
        version: 2,
        runId: RUN_ID,
        state: 'live',
        snapshot: {
          generation: GENERATION,
          sequence: 1,
          text: answer,
          segments: [
            { id: 1, kind: 'progress', text: progress },
            { id: 2, kind: 'answer', text: answer },
          ],
        },
      }),
    );
  };
  const base = utf8Bytes(build(0, 0));
  const answerLength = Math.floor((bytes - base) / 12);
  const message = build(answerLength, bytes - base - answerLength * 12);
  if (utf8Bytes(message) !== bytes) {
    throw new Error(`cannot build a preview of ${bytes} bytes`);
  }
  return message;
}

// A transport the test drives: it opens, receives and closes when told, and records sends.
export class FakeTransport implements StreamTransport {
  readyState = 0;
  readonly sent: Record<string, unknown>[] = [];
  readonly closes: { code?: number; reason?: string }[] = [];
  private readonly listeners = new Map<BridgeEventType, Set<BridgeListener>>();

  addEventListener(type: BridgeEventType, listener: BridgeListener): void {
    const set = this.listeners.get(type) ?? new Set();
    set.add(listener);
    this.listeners.set(type, set);
  }

  removeEventListener(type: BridgeEventType, listener: BridgeListener): void {
    this.listeners.get(type)?.delete(listener);
  }

  listenerCount(): number {
    return [...this.listeners.values()].reduce((sum, set) => sum + set.size, 0);
  }

  send(text: string): void {
    if (this.readyState !== 1) {
      throw new Error('not open');
    }
    this.sent.push(JSON.parse(text) as Record<string, unknown>);
  }

  close(code?: number, reason?: string): void {
    this.closes.push({ code, reason });
    this.readyState = 3;
  }

  open(): void {
    this.readyState = 1;
    this.fire('open', {});
  }

  // A server message: an object becomes its JSON text; text and other values go as they are.
  receive(message: unknown): void {
    this.fire('message', { data: (typeof message === 'object' && message !== null ? JSON.stringify(message) : message) as string });
  }

  drop(): void {
    this.readyState = 3;
    this.fire('close', { code: 1006, reason: '' });
  }

  fail(): void {
    this.fire('error', {});
  }

  private fire(type: BridgeEventType, event: Parameters<BridgeListener>[0]): void {
    for (const listener of [...(this.listeners.get(type) ?? [])]) {
      listener(event);
    }
  }
}
