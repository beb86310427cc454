// The Ask window's loop for one turn: it keeps the turn's stream alive across interruptions,
// resuming from the last cursor with back-off, and reconciles with the back end every 10 s and
// after a failure that retrying cannot mend. What is shown is the caller's (its callbacks).
import type { StreamTurnArgs, StreamTurnResult } from '../api/streamTurn';
import { AssistantStreamError } from './errors';
import { RECONCILE_INTERVAL_MS } from './limits';
import { TERMINAL_EVENT_TYPES, type TurnEvent } from './messages';
import { reconnectDelay } from './reconnectDelay';

export const RECONCILE_TURN_TIMEOUT_MS = 30_000;
export const RECONCILE_WINDOW_TIMEOUT_MS = 10_000;
export const INITIAL_CURSOR = '0-0';

export interface LoopTurn {
  status: string;
}
export interface LoopConversationEvent {
  turnId: string;
  author: string;
}

export interface TurnLoopClient {
  streamTurn(args: StreamTurnArgs): Promise<StreamTurnResult>;
  // The assistant client's own forms: the lookup's arguments, then the request's options.
  getTurn(args: { turnId: string; timeoutMs: number }, options: { signal: AbortSignal }): Promise<LoopTurn>;
  getTurnWindow(
    args: { turnId: string; timeoutMs: number },
    options: { signal: AbortSignal },
  ): Promise<{ turn: LoopTurn; events?: readonly LoopConversationEvent[] }>;
}

export interface TurnLoopSteps<Turn extends LoopTurn, Event extends LoopConversationEvent> {
  // A stream event for display (the conversation's state machine).
  display(event: TurnEvent): void | Promise<void>;
  // The cursor to resume from, for the session locator.
  saveCursor(cursor: string): void;
  // The stream is interrupted; `failedRequest` when retrying cannot mend it.
  reconnecting(failedRequest: boolean): void;
  dropPreview(): void;
  // Reconciliation found the turn ended: failed or cancelled (no event), or completed with its
  // last assistant event.
  ended(turn: Turn, finalEvent: Event | null): void;
}

export interface TurnLoopOptions<Turn extends LoopTurn, Event extends LoopConversationEvent> {
  turnId: string;
  cursor?: string;
  client: TurnLoopClient;
  steps: TurnLoopSteps<Turn, Event>;
  // The presentation and account the loop started under are still the window's.
  isCurrent(): boolean;
  random?: () => number;
}

// Resolves after `ms` (never, for null) or when the signal aborts.
function wait(ms: number | null, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      signal.removeEventListener('abort', done);
      resolve();
    };
    const timer = ms === null ? undefined : setTimeout(done, ms);
    if (signal.aborted) {
      done();
      return;
    }
    signal.addEventListener('abort', done, { once: true });
  });
}

// Runs one loop at a time: starting a loop aborts the one before.
export class AskTurnLoop {
  private controller: AbortController | null = null;

  start<Turn extends LoopTurn, Event extends LoopConversationEvent>(
    options: TurnLoopOptions<Turn, Event>,
  ): Promise<void> {
    this.abort();
    const controller = new AbortController();
    this.controller = controller;
    const current = () =>
      !controller.signal.aborted && this.controller === controller && options.isCurrent();
    return runTurnLoop(options, controller, current);
  }

  abort(): void {
    this.controller?.abort();
    this.controller = null;
  }
}

async function runTurnLoop<Turn extends LoopTurn, Event extends LoopConversationEvent>(
  { turnId, cursor: start = INITIAL_CURSOR, client, steps, random = Math.random }: TurnLoopOptions<Turn, Event>,
  controller: AbortController,
  current: () => boolean,
): Promise<void> {
  const { signal } = controller;
  let cursor = start;
  let terminalSeen = false;
  let awaitingConfirmation = false;
  let ended = false;
  // Ends the loop: the stream in flight, the poll and any wait.
  const end = () => {
    ended = true;
    clearInterval(poll);
    controller.abort();
  };
  const live = () => current() && !ended;

  const reconcile = async () => {
    if (!live()) {
      return;
    }
    try {
      const turn = (await client.getTurn({ turnId, timeoutMs: RECONCILE_TURN_TIMEOUT_MS }, { signal })) as Turn;
      if (!live()) {
        return;
      }
      if (turn.status === 'failed' || turn.status === 'cancelled') {
        end();
        steps.ended(turn, null);
      } else if (turn.status === 'completed') {
        const window = await client.getTurnWindow({ turnId, timeoutMs: RECONCILE_WINDOW_TIMEOUT_MS }, { signal });
        if (!live()) {
          return;
        }
        const last = (window.events ?? [])
          .filter((event) => event.turnId === turnId && event.author === 'assistant')
          .at(-1) as Event | undefined;
        end();
        steps.ended(window.turn as Turn, last ?? null);
      }
    } catch {
      // A failed reconciliation changes nothing; the next one tries again.
    }
  };
  const poll = setInterval(() => void reconcile(), RECONCILE_INTERVAL_MS);
  signal.addEventListener('abort', () => clearInterval(poll), { once: true });

  const onEvent = async (event: TurnEvent) => {
    if (!live()) {
      return;
    }
    if (TERMINAL_EVENT_TYPES.has(event.type)) {
      terminalSeen = true;
      clearInterval(poll);
    }
    awaitingConfirmation ||= event.type === 'turn.search_confirmation_required';
    await steps.display(event);
  };
  const onCursor = (next: string) => {
    if (live()) {
      cursor = next;
      steps.saveCursor(next);
    }
  };

  try {
    for (let attempt = 1; live(); attempt += 1) {
      try {
        const result = await client.streamTurn({ turnId, after: cursor, signal, onEvent, onCursor });
        cursor = result.cursor ?? cursor;
        if (result.terminal || awaitingConfirmation) {
          return;
        }
      } catch (error) {
        if (terminalSeen || !live()) {
          return;
        }
        if (error instanceof AssistantStreamError) {
          if (error.cursor !== null) {
            cursor = error.cursor;
            steps.saveCursor(cursor);
          }
          if (!error.retryable) {
            steps.reconnecting(true);
            steps.dropPreview();
            await reconcile();
            // Only reconciliation (every 10 s) or a newer loop ends it now.
            await wait(null, signal);
            return;
          }
        }
        steps.reconnecting(false);
      }
      await wait(reconnectDelay(attempt, random), signal);
    }
  } finally {
    clearInterval(poll);
  }
}
