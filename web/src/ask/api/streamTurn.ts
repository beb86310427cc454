// `streamTurn`: one subscription to a turn's stream inside the authenticated-call wrapper,
// answering the last cursor, or failing with an `AssistantStreamError` that carries it.
import type { TokenSource } from '../../frame/api/tokenSources';
import type { StreamTransport } from '../stream/askStreamBridge';
import { AssistantStreamError } from '../stream/errors';
import type { TurnEvent } from '../stream/messages';
import { subscribeTurnStream } from '../stream/subscribeTurnStream';
import { authorizedCall } from './authorizedCall';

export interface StreamTurnArgs {
  turnId: string;
  after?: string | null;
  signal?: AbortSignal;
  onEvent(event: TurnEvent): void | Promise<void>;
  onCursor?(cursor: string): void | Promise<void>;
}

export interface StreamTurnResult {
  cursor: string | null;
  terminal: boolean;
}

export interface StreamTurnOptions {
  tokens: TokenSource;
  previews?: boolean;
  createTransport?: () => StreamTransport;
}

export async function streamTurn(
  { turnId, after = null, signal, onEvent, onCursor }: StreamTurnArgs,
  { tokens, previews = true, createTransport }: StreamTurnOptions,
): Promise<StreamTurnResult> {
  let cursor = after;
  try {
    const { terminal } = await authorizedCall(tokens, () =>
      subscribeTurnStream({
        turnId,
        // A transport of the caller's own is a test's or a tool's: it gets the plain stream.
        previews: previews && createTransport === undefined,
        ...(cursor === null ? {} : { after: cursor }),
        signal,
        onEvent,
        onCursor: async (next) => {
          cursor = next;
          await onCursor?.(next);
        },
        createTransport,
      }),
    );
    return { cursor, terminal };
  } catch (error) {
    throw new AssistantStreamError(cursor, error);
  }
}
