// One turn as the chat shows it: a pure reducer over the stream's events and the window's own
// steps (submit, stop, reconnect). Events of an older attempt, or not above the last sequence,
// change nothing; a newer attempt starts the answer over.
import type { TurnEvent } from '../stream/messages';

export type TurnPhase =
  | 'submitting'
  | 'queued'
  | 'thinking'
  | 'answering'
  | 'reconnecting'
  | 'stopping'
  | 'finalizing'
  | 'committed'
  | 'stopped'
  | 'failed';

const TERMINAL: ReadonlySet<TurnPhase> = new Set(['committed', 'stopped', 'failed']);
// Phases that only the turn's end leaves: a delta must not take the turn out of them.
const HOLDING: ReadonlySet<TurnPhase> = new Set(['stopping', 'finalizing']);

export interface TurnState {
  phase: TurnPhase;
  turnId: string | null;
  attempt: number;
  sequence: number;
  // The answer's streamed text; the final content once committed.
  text: string;
  // The latest preview's answer text, shown until deltas arrive.
  preview: string;
  failureCode: string | null;
}

export type TurnAction =
  | { type: 'submitted'; turnId: string }
  | { type: 'event'; event: TurnEvent }
  | { type: 'reconnecting' }
  | { type: 'stop-requested' }
  | { type: 'stop-answered'; result: 'stopped' | 'commit_in_progress' | 'already_terminal' }
  | { type: 'ended'; status: string; content: string | null }
  | { type: 'request-failed' };

export const SUBMITTING: TurnState = {
  phase: 'submitting',
  turnId: null,
  attempt: 0,
  sequence: -1,
  text: '',
  preview: '',
  failureCode: null,
};

export function isTerminal(phase: TurnPhase): boolean {
  return TERMINAL.has(phase);
}

function contentOf(event: Record<string, unknown>): string | null {
  return typeof event.content === 'string' ? event.content : null;
}

function previewText(payload: { segments?: readonly { kind: string; text: string }[] }): string {
  return (payload.segments ?? [])
    .filter((segment) => segment.kind === 'answer')
    .map((segment) => segment.text)
    .join('');
}

function applyEvent(state: TurnState, event: TurnEvent): TurnState {
  if (state.turnId !== null && event.turnId !== state.turnId) {
    return state;
  }
  if (event.attempt < state.attempt) {
    return state;
  }
  let next = state;
  if (event.attempt > state.attempt) {
    next = { ...state, attempt: event.attempt, sequence: -1, text: '', preview: '' };
  } else if (event.sequence <= state.sequence) {
    return state;
  }
  next = { ...next, sequence: event.sequence };
  const keep = (phase: TurnPhase): TurnPhase => (HOLDING.has(next.phase) ? next.phase : phase);
  switch (event.type) {
    case 'turn.queued':
      return { ...next, phase: keep('queued') };
    case 'turn.accepted':
    case 'turn.attempt_started':
    case 'turn.searching':
      return { ...next, phase: keep('thinking') };
    case 'turn.delta':
      return { ...next, phase: keep('answering'), text: next.text + event.payload.text };
    case 'turn.preview':
      return { ...next, preview: previewText(event.payload as Parameters<typeof previewText>[0]) };
    case 'turn.final':
    case 'turn.direct_result':
      return { ...next, phase: 'committed', text: contentOf(event.payload.event) ?? next.text, preview: '' };
    case 'turn.stopped':
      return { ...next, phase: 'stopped', preview: '' };
    case 'turn.failed':
      return { ...next, phase: 'failed', failureCode: event.payload.code, preview: '' };
    default:
      return next;
  }
}

export function turnReducer(state: TurnState, action: TurnAction): TurnState {
  if (isTerminal(state.phase)) {
    return state;
  }
  switch (action.type) {
    case 'submitted':
      return { ...state, turnId: action.turnId, phase: 'queued' };
    case 'event':
      return applyEvent(state, action.event);
    case 'reconnecting':
      return HOLDING.has(state.phase) ? state : { ...state, phase: 'reconnecting' };
    case 'stop-requested':
      return { ...state, phase: 'stopping' };
    case 'stop-answered':
      // The answer was already being saved: it still arrives, as the final event.
      if (action.result === 'commit_in_progress') {
        return { ...state, phase: 'finalizing' };
      }
      return action.result === 'stopped' ? { ...state, phase: 'stopped', preview: '' } : state;
    case 'ended':
      if (action.status === 'completed') {
        return { ...state, phase: 'committed', text: action.content ?? state.text, preview: '' };
      }
      return { ...state, phase: action.status === 'cancelled' ? 'stopped' : 'failed', preview: '' };
    case 'request-failed':
      return { ...state, phase: 'failed', preview: '' };
  }
}
