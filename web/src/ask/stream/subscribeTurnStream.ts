// One subscription to a turn's stream: sends the subscribe request, checks every server message,
// processes them one at a time with acknowledgements, and settles once.
import { TokenRejectedError } from '../../frame/api/errors';
import { AskStreamBridge, type BridgeListener, type StreamTransport } from './askStreamBridge';
import { AssistantSocketError } from './errors';
import {
  IDLE_CHECK_INTERVAL_MS,
  IDLE_TIMEOUT_MS,
  MAX_PENDING_BYTES,
  MAX_PENDING_MESSAGES,
  MAX_SERVER_MESSAGE_BYTES,
  READY_TIMEOUT_MS,
  SUBSCRIPTION_RELEASED,
} from './limits';
import {
  type ServerMessage,
  serverMessageSchema,
  type SubscribeMessage,
  TERMINAL_EVENT_TYPES,
  type TurnEvent,
} from './messages';
import { utf8Bytes } from './previewSchema';

export interface SubscribeTurnStreamOptions {
  turnId: string;
  previews: boolean;
  after?: string;
  signal?: AbortSignal;
  onEvent(event: TurnEvent): void | Promise<void>;
  onCursor(cursor: string): void | Promise<void>;
  readyTimeoutMs?: number;
  idleTimeoutMs?: number;
  createTransport?: () => StreamTransport;
}

export interface TurnStreamOutcome {
  terminal: boolean;
}

const TOKEN_CODES: ReadonlySet<string> = new Set(['token-expired', 'token-revoked', 'invalid-token']);

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException('The operation was aborted.', 'AbortError');
}

export function subscribeTurnStream(options: SubscribeTurnStreamOptions): Promise<TurnStreamOutcome> {
  const { turnId, signal } = options;
  const readyTimeoutMs = options.readyTimeoutMs ?? READY_TIMEOUT_MS;
  const idleTimeoutMs = options.idleTimeoutMs ?? IDLE_TIMEOUT_MS;
  return new Promise<TurnStreamOutcome>((resolve, reject) => {
    if (signal?.aborted) {
      reject(abortReason(signal));
      return;
    }
    const request: SubscribeMessage = {
      type: options.previews ? 'subscribe.tools' : 'subscribe',
      turnId,
      ...(options.after === undefined ? {} : { after: options.after }),
    };
    let transport: StreamTransport;
    try {
      transport = options.createTransport?.() ?? new AskStreamBridge();
    } catch (error) {
      reject(new AssistantSocketError('disconnected', false, { cause: error }));
      return;
    }

    let settled = false;
    let ready = false;
    let terminal = false;
    let awaitingConfirmation = false;
    let lastFrameId = 0;
    let lastActivity = Date.now();
    let pendingMessages = 0;
    let pendingBytes = 0;
    // Messages are processed strictly in arrival order.
    let queue: Promise<void> = Promise.resolve();

    const socketError = (code: AssistantSocketError['code'], cause?: unknown) =>
      new AssistantSocketError(code, ready, cause === undefined ? undefined : { cause });
    const settle = (error?: unknown) => {
      if (settled) {
        return;
      }
      settled = true;
      clearTimeout(readyTimer);
      clearInterval(idleCheck);
      transport.removeEventListener('open', onOpen);
      transport.removeEventListener('message', onMessage);
      transport.removeEventListener('error', onError);
      transport.removeEventListener('close', onClose);
      signal?.removeEventListener('abort', onAbort);
      try {
        transport.close(1000, SUBSCRIPTION_RELEASED);
      } catch {
        // Closing is best effort: the subscription is over either way.
      }
      if (error === undefined) {
        resolve({ terminal });
      } else {
        reject(error);
      }
    };
    const fail = (error: unknown) => settle(error);
    const afterQueue = (then: () => void) => {
      queue = queue.then(then, then);
    };

    const process = async (message: ServerMessage): Promise<void> => {
      if (settled) {
        return;
      }
      switch (message.type) {
        case 'ready':
          if (ready || message.turnId !== turnId) {
            throw socketError('protocol-error');
          }
          ready = true;
          clearTimeout(readyTimer);
          return;
        case 'event': {
          const { event } = message;
          if (
            !ready ||
            terminal ||
            awaitingConfirmation ||
            event.turnId !== turnId ||
            message.frameId !== lastFrameId + 1
          ) {
            throw socketError('protocol-error');
          }
          try {
            await options.onEvent(event);
            if (settled) {
              return;
            }
            if (message.cursor !== null) {
              await options.onCursor(message.cursor);
              if (settled) {
                return;
              }
            }
          } catch (error) {
            throw socketError('disconnected', error);
          }
          lastFrameId = message.frameId;
          terminal ||= TERMINAL_EVENT_TYPES.has(event.type);
          awaitingConfirmation ||= event.type === 'turn.search_confirmation_required';
          if (transport.readyState === AskStreamBridge.OPEN) {
            transport.send(JSON.stringify({ type: 'ack', frameId: message.frameId }));
          }
          return;
        }
        case 'stream.end':
          if (
            !ready ||
            (message.reason === 'terminal' && !terminal) ||
            (message.reason === 'awaiting_confirmation' && !awaitingConfirmation)
          ) {
            throw socketError('protocol-error');
          }
          settle();
          return;
        case 'stream.error':
          throw TOKEN_CODES.has(message.code)
            ? new TokenRejectedError(message.code)
            : socketError(message.code);
      }
    };

    const onOpen: BridgeListener = () => {
      try {
        transport.send(JSON.stringify(request));
      } catch (error) {
        fail(socketError('disconnected', error));
      }
    };
    const onMessage: BridgeListener = (event) => {
      if (settled) {
        return;
      }
      const data: unknown = 'data' in event ? event.data : undefined;
      if (typeof data !== 'string') {
        fail(socketError('protocol-error'));
        return;
      }
      const bytes = utf8Bytes(data);
      let message: ServerMessage;
      try {
        if (bytes > MAX_SERVER_MESSAGE_BYTES) {
          throw new Error('message too large');
        }
        message = serverMessageSchema.parse(JSON.parse(data));
      } catch (error) {
        fail(socketError('protocol-error', error));
        return;
      }
      lastActivity = Date.now();
      pendingMessages += 1;
      pendingBytes += bytes;
      if (pendingMessages > MAX_PENDING_MESSAGES || pendingBytes > MAX_PENDING_BYTES) {
        fail(socketError('slow-consumer'));
        return;
      }
      queue = queue
        .then(() => process(message))
        .catch((error: unknown) =>
          fail(
            error instanceof AssistantSocketError || error instanceof TokenRejectedError
              ? error
              : socketError('disconnected', error),
          ),
        )
        .finally(() => {
          pendingMessages -= 1;
          pendingBytes -= bytes;
        });
    };
    const onError: BridgeListener = () => afterQueue(() => fail(socketError('disconnected')));
    const onClose: BridgeListener = () =>
      afterQueue(() =>
        terminal || awaitingConfirmation ? settle() : fail(socketError('disconnected')),
      );
    const onAbort = () => fail(abortReason(signal as AbortSignal));

    const readyTimer = setTimeout(() => fail(socketError('disconnected')), readyTimeoutMs);
    const idleCheck = setInterval(
      () => {
        if (ready && Date.now() - lastActivity >= idleTimeoutMs) {
          fail(socketError('disconnected'));
        }
      },
      Math.min(IDLE_CHECK_INTERVAL_MS, idleTimeoutMs),
    );
    transport.addEventListener('open', onOpen);
    transport.addEventListener('message', onMessage);
    transport.addEventListener('error', onError);
    transport.addEventListener('close', onClose);
    signal?.addEventListener('abort', onAbort, { once: true });
    if (transport.readyState === AskStreamBridge.OPEN) {
      onOpen({});
    }
  });
}
