// The main window's relay of Ask subscriptions onto the device socket: it holds at most four,
// sends them once the socket is online, lowers their kind to what the back end offers and hands
// the back end's answers back to the Ask window.
import type { AssistantStreamRelay as RelaySeam } from '../../device-socket/assistantSeams';
import type { AuthErrorCode, Frame, PushFrame } from '../../device-socket/frames';
import { checkPayload } from '../../frame/bridge';
import { MAX_RELAY_SUBSCRIPTIONS } from '../../ask/stream/limits';
import {
  type ClientMessage,
  requestPayloadSchema,
  type ServerMessage,
  streamPushSchema,
  type SubscribeKind,
  type SubscribeMessage,
} from '../../ask/stream/messages';

export const STREAM_CAPABILITY = 'assistant-turn-stream-v1';
export const PREVIEW_CAPABILITY = 'assistant-turn-preview-v1';
export const TIMELINE_CAPABILITY = 'assistant-turn-timeline-v1';
export const TOOLS_CAPABILITY = 'assistant-turn-tools-v1';

export interface StreamRelayOperations {
  // The socket's `sendAssistant`: throws unless the socket is online.
  send(frame: Frame): void;
  // Hands a server message to the Ask window.
  deliver(subscriptionId: string, data: ServerMessage): Promise<void>;
  refreshCredentials(): void;
}

interface Held {
  message: SubscribeMessage;
  sent: boolean;
}

// Each step down: the kind and the capability it needs.
const STEP_DOWN: readonly [SubscribeKind, string | null][] = [
  ['subscribe.tools', TOOLS_CAPABILITY],
  ['subscribe.timeline', TIMELINE_CAPABILITY],
  ['subscribe.preview', PREVIEW_CAPABILITY],
  ['subscribe', null],
];

// The richest kind, no richer than the one asked for, that the back end offers.
export function offeredKind(kind: SubscribeKind, capabilities: ReadonlySet<string>): SubscribeKind {
  const start = STEP_DOWN.findIndex(([candidate]) => candidate === kind);
  for (const [candidate, needs] of STEP_DOWN.slice(start)) {
    if (needs === null || capabilities.has(needs)) {
      return candidate;
    }
  }
  return 'subscribe';
}

export class AssistantStreamRelay implements Omit<RelaySeam, 'dispose'> {
  private online = false;
  private capabilities: ReadonlySet<string> = new Set();
  private readonly held = new Map<string, Held>();

  constructor(private readonly operations: StreamRelayOperations) {}

  // A request from the Ask window (its sender already checked).
  receive(payload: unknown): void {
    const request = checkPayload(requestPayloadSchema, payload);
    if (request === undefined) {
      return;
    }
    const { subscriptionId: id, data } = request;
    if (data.type === 'ack' || data.type === 'unsubscribe') {
      const held = this.held.get(id);
      if (held === undefined) {
        return;
      }
      if (held.sent && this.online) {
        this.forward(id, data);
      }
      if (data.type === 'unsubscribe') {
        this.held.delete(id);
      }
      return;
    }
    if (!this.held.has(id) && this.held.size >= MAX_RELAY_SUBSCRIPTIONS) {
      this.answer(id, { type: 'stream.error', code: 'unavailable' });
      return;
    }
    this.held.set(id, { message: data, sent: false });
    this.start(id);
  }

  state(online: boolean, capabilities: readonly string[]): void {
    this.online = online;
    this.capabilities = new Set(capabilities);
    if (online) {
      for (const id of [...this.held.keys()]) {
        this.start(id);
      }
      return;
    }
    for (const [id, held] of [...this.held]) {
      if (held.sent) {
        this.held.delete(id);
        this.answer(id, { type: 'stream.error', code: 'unavailable' });
      }
    }
  }

  frame(frame: PushFrame): void {
    const push = checkPayload(streamPushSchema, frame.payload);
    if (push === undefined || !this.held.has(push.subscriptionId)) {
      return;
    }
    if (push.data.type === 'stream.error' && push.data.code === 'token-expired') {
      this.operations.refreshCredentials();
    }
    this.answer(push.subscriptionId, push.data);
  }

  authError(code: AuthErrorCode): void {
    const ids = [...this.held.keys()];
    this.held.clear();
    for (const id of ids) {
      this.answer(id, { type: 'stream.error', code });
    }
  }

  // The Ask page went without unsubscribing (a reload, a renderer that ended): none of its
  // subscriptions has a reader any more, so each is released as its "unsubscribe" would be.
  releaseAll(): void {
    const held = [...this.held];
    this.held.clear();
    for (const [id, entry] of held) {
      if (entry.sent && this.online) {
        this.forward(id, { type: 'unsubscribe' });
      }
    }
  }

  // How many subscriptions the relay holds (for its owner's checks).
  get size(): number {
    return this.held.size;
  }

  private start(id: string): void {
    const held = this.held.get(id);
    if (held === undefined || held.sent || !this.online) {
      return;
    }
    if (!this.capabilities.has(STREAM_CAPABILITY)) {
      this.held.delete(id);
      this.answer(id, { type: 'stream.error', code: 'protocol-error' });
      return;
    }
    held.sent = true;
    this.forward(id, { ...held.message, type: offeredKind(held.message.type, this.capabilities) });
  }

  private forward(id: string, data: ClientMessage): void {
    try {
      this.operations.send({ subscriptionId: id, data });
    } catch {
      // The socket left "online" before telling us: the subscription cannot go on.
      this.held.delete(id);
      this.answer(id, { type: 'stream.error', code: 'unavailable' });
    }
  }

  private answer(id: string, data: ServerMessage): void {
    this.operations.deliver(id, data).catch(() => {
      // A delivery the Ask window cannot take ends the subscription, as its "unsubscribe" would.
      const held = this.held.get(id);
      if (held === undefined) {
        return;
      }
      if (held.sent && this.online) {
        this.forward(id, { type: 'unsubscribe' });
      }
      this.held.delete(id);
    });
  }
}
