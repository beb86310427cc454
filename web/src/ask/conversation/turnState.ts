// One turn as the chat shows it: a pure reducer over the stream's events, the turn records the
// back end answers and the window's own steps (submit, stop, reconnect). Events of an older
// attempt, or not above the last sequence, change nothing; a newer attempt starts over.
import type { TurnEvent } from '../stream/messages';
import type { TurnPreview } from '../stream/previewSchema';

export type TurnPhase =
  | 'idle'
  | 'submitting'
  | 'preparing'
  | 'generating'
  | 'retrying'
  | 'searching'
  | 'awaiting_confirmation'
  | 'reconnecting'
  | 'stopping'
  | 'finalizing'
  | 'reconciling'
  | 'committed'
  | 'stopped'
  | 'failed';

const TERMINAL: ReadonlySet<TurnPhase> = new Set(['committed', 'stopped', 'failed']);
// Phases that only the turn's end leaves: events of the same attempt keep them.
const HOLDING: ReadonlySet<TurnPhase> = new Set(['stopping', 'finalizing', 'reconciling']);

export interface TurnTool {
  id: number;
  name: string;
  status: string;
}

export interface TurnPreviewState {
  runId: string;
  generation: string;
  sequence: number;
  // The progress segments' text and the answer segment's text.
  progress: string;
  answer: string;
}

export type TurnConfirmation =
  | { kind: 'search'; provider: string; message: string }
  | { kind: 'location' };

export interface TurnProgressStep {
  name: string;
  state: string;
  at: string;
}

// The final answer's conversation event, as the back end sent it.
export type FinalEvent = Record<string, unknown> & { kind: string };

export interface TurnState {
  phase: TurnPhase;
  turnId: string | null;
  attempt: number;
  sequence: number;
  // The deltas' text of the current attempt.
  text: string;
  preview: TurnPreviewState | null;
  tools: { generation: string; sequence: number; tools: TurnTool[] } | null;
  progress: TurnProgressStep[];
  finalEvent: FinalEvent | null;
  confirmation: TurnConfirmation | null;
  failureCode: string | null;
}

// A turn record as the back end answers it (only what the machine reads).
export interface TurnRecord {
  id: string;
  status: string;
  attempt: number;
  safeErrorCode: string | null;
}

export type TurnAction =
  | { type: 'reset' }
  | { type: 'submitting' }
  | { type: 'turn'; turn: TurnRecord }
  | { type: 'event'; event: TurnEvent }
  | { type: 'interrupted' }
  | { type: 'stop-requested' }
  | { type: 'stop-answered'; result: 'stopped' | 'commit_in_progress' | 'already_terminal'; turn: TurnRecord }
  | { type: 'stop-failed'; phase: TurnPhase }
  | { type: 'ended'; turn: TurnRecord; finalEvent: FinalEvent | null }
  | { type: 'submission-failed'; deadlinePassed: boolean }
  | { type: 'admission-lost' }
  | { type: 'progress'; steps: TurnProgressStep[] }
  | { type: 'confirmation-answered' };

export const IDLE: TurnState = {
  phase: 'idle',
  turnId: null,
  attempt: 0,
  sequence: -1,
  text: '',
  preview: null,
  tools: null,
  progress: [],
  finalEvent: null,
  confirmation: null,
  failureCode: null,
};

export function isTerminal(phase: TurnPhase): boolean {
  return TERMINAL.has(phase);
}

// What the answer shows now: the final answer, the streamed text, else the preview's answer.
export function shownAnswer(state: TurnState): string {
  const final = state.finalEvent?.content;
  if (typeof final === 'string') {
    return final;
  }
  return state.text !== '' ? state.text : (state.preview?.answer ?? '');
}

// A newer attempt starts the answer over: only the turn, its phase and failure stay.
const cleared = (state: TurnState, attempt: number): TurnState => ({
  ...IDLE,
  phase: state.phase,
  turnId: state.turnId,
  failureCode: state.failureCode,
  attempt,
});

// Tools still going when the turn ends never report their outcome.
function ended(state: TurnState, phase: TurnPhase, extra: Partial<TurnState> = {}): TurnState {
  const tools =
    state.tools === null
      ? null
      : {
          ...state.tools,
          tools: state.tools.tools.map((tool) =>
            tool.status === 'preparing' || tool.status === 'running' ? { ...tool, status: 'outcome_unknown' } : tool,
          ),
        };
  return { ...state, ...extra, phase, tools, confirmation: null };
}

function phaseOfStatus(status: string, attempt: number): TurnPhase | null {
  switch (status) {
    case 'queued':
    case 'appending_user':
      return 'preparing';
    case 'responding':
      return attempt > 1 ? 'retrying' : 'generating';
    case 'committing':
      return 'finalizing';
    case 'completed':
      return 'committed';
    case 'cancelled':
      return 'stopped';
    case 'failed':
      return 'failed';
    default:
      return null;
  }
}

function applyTurn(state: TurnState, turn: TurnRecord, finalEvent: FinalEvent | null = null): TurnState {
  if (state.turnId !== null && state.turnId !== turn.id) {
    return state;
  }
  let next: TurnState = { ...state, turnId: turn.id };
  if (turn.attempt > state.attempt) {
    next = cleared(next, turn.attempt);
  }
  const phase = phaseOfStatus(turn.status, turn.attempt);
  if (phase === null) {
    return next;
  }
  if (phase === 'committed') {
    return ended(next, phase, { finalEvent: finalEvent ?? next.finalEvent, preview: null });
  }
  if (phase === 'stopped' || phase === 'failed') {
    return ended(next, phase, {
      preview: null,
      failureCode: phase === 'failed' ? (turn.safeErrorCode ?? 'internal_error') : null,
    });
  }
  return { ...next, phase: HOLDING.has(state.phase) && phase !== 'finalizing' ? state.phase : phase };
}

function previewOf(payload: TurnPreview): Omit<TurnPreviewState, 'runId'> | null {
  const snapshot = payload.snapshot;
  if (snapshot === null) {
    return null;
  }
  if (!('segments' in snapshot)) {
    return { generation: snapshot.generation, sequence: snapshot.sequence, progress: '', answer: snapshot.text };
  }
  const answer = snapshot.segments.filter((segment) => segment.kind === 'answer').map((segment) => segment.text);
  const progress = snapshot.segments.filter((segment) => segment.kind === 'progress').map((segment) => segment.text);
  return { generation: snapshot.generation, sequence: snapshot.sequence, progress: progress.join(' '), answer: answer.join('') };
}

function applyPreview(state: TurnState, payload: TurnPreview): TurnState {
  const held = state.preview;
  const snapshot = previewOf(payload);
  if (payload.state === 'unavailable' || snapshot === null) {
    return { ...state, preview: null };
  }
  if (held !== null && held.runId === payload.runId) {
    // Another generation of the same run, or a step back, is stale.
    if (held.generation !== snapshot.generation || snapshot.sequence < held.sequence) {
      return state;
    }
  }
  // A tool list belongs to the snapshot's generation and counts only when newer than the one held.
  let tools = state.tools;
  const sent = payload.snapshot !== null && 'tools' in payload.snapshot ? payload.snapshot.tools : null;
  if (
    sent !== null &&
    sent.generation === snapshot.generation &&
    (tools === null || tools.generation !== sent.generation || sent.sequence > tools.sequence)
  ) {
    tools = { generation: sent.generation, sequence: sent.sequence, tools: sent.tools };
  }
  const preview: TurnPreviewState = { runId: payload.runId, ...snapshot };
  let phase = state.phase;
  if (payload.state === 'frozen') {
    phase = 'finalizing';
  } else if (payload.state === 'reconciling') {
    phase = 'reconciling';
  } else if (snapshot.answer !== '' || snapshot.progress !== '') {
    phase = 'generating';
  }
  return { ...state, preview, tools, phase };
}

function applyEvent(state: TurnState, event: TurnEvent): TurnState {
  if (state.turnId !== null && event.turnId !== state.turnId) {
    return state;
  }
  if (event.attempt < state.attempt) {
    return state;
  }
  const newAttempt = event.attempt > state.attempt;
  let next: TurnState = { ...state, turnId: event.turnId };
  if (newAttempt) {
    next = cleared(next, event.attempt);
  } else if (event.type !== 'turn.preview' && event.sequence <= state.sequence) {
    return state;
  }
  if (event.type !== 'turn.preview') {
    next = { ...next, sequence: event.sequence };
  }
  const hold = !newAttempt && HOLDING.has(state.phase);
  const to = (phase: TurnPhase): TurnPhase => (hold ? state.phase : phase);
  switch (event.type) {
    case 'turn.queued':
    case 'turn.accepted':
      return { ...next, phase: to('preparing') };
    case 'turn.attempt_started':
      return { ...next, phase: to(event.attempt > 1 ? 'retrying' : 'generating') };
    case 'heartbeat':
      if (state.phase !== 'reconnecting') {
        return next;
      }
      return { ...next, phase: next.text !== '' || next.preview !== null ? 'generating' : 'preparing' };
    case 'turn.searching':
      return { ...next, phase: to('searching'), confirmation: null };
    case 'turn.search_confirmation_required':
      return {
        ...next,
        phase: to('awaiting_confirmation'),
        confirmation: { kind: 'search', provider: event.payload.provider, message: event.payload.message },
      };
    case 'turn.location_required':
      return { ...next, phase: to('awaiting_confirmation'), confirmation: { kind: 'location' } };
    case 'turn.delta':
      return { ...next, phase: to('generating'), text: next.text + event.payload.text, confirmation: null };
    case 'turn.preview': {
      const previewed = applyPreview(next, event.payload);
      return previewed === next ? state : { ...previewed, phase: hold ? state.phase : previewed.phase };
    }
    case 'turn.final':
    case 'turn.direct_result':
      return ended(next, 'committed', { finalEvent: event.payload.event as FinalEvent, preview: null });
    case 'turn.stopped':
      return ended(next, 'stopped', { preview: null });
    case 'turn.failed':
      return ended(next, 'failed', { preview: null, failureCode: event.payload.code });
  }
}

export function turnReducer(state: TurnState, action: TurnAction): TurnState {
  switch (action.type) {
    case 'reset':
      return IDLE;
    case 'submitting':
      return isTerminal(state.phase) || state.phase === 'idle' ? { ...IDLE, phase: 'submitting' } : state;
    default:
      break;
  }
  if (isTerminal(state.phase)) {
    // A turn shown committed before its answer was read takes the answer when it comes.
    if (
      action.type === 'ended' &&
      state.phase === 'committed' &&
      state.finalEvent === null &&
      action.finalEvent !== null &&
      action.turn.id === state.turnId
    ) {
      return { ...state, finalEvent: action.finalEvent };
    }
    return state;
  }
  switch (action.type) {
    case 'turn':
      return applyTurn(state, action.turn);
    case 'event':
      return applyEvent(state, action.event);
    case 'interrupted':
      return HOLDING.has(state.phase) || state.phase === 'awaiting_confirmation' || state.phase === 'idle'
        ? state
        : { ...state, phase: 'reconnecting' };
    case 'stop-requested':
      return state.phase === 'idle' ? state : { ...state, phase: 'stopping' };
    case 'stop-answered':
      if (action.result === 'commit_in_progress') {
        // The answer was already being saved: it still arrives, as the final event.
        return { ...state, turnId: action.turn.id, phase: 'finalizing' };
      }
      return applyTurn({ ...state, text: '', preview: null }, action.turn);
    case 'stop-failed':
      return state.phase === 'stopping' ? { ...state, phase: action.phase } : state;
    case 'ended':
      return applyTurn(state, action.turn, action.finalEvent);
    case 'submission-failed':
      if (state.phase !== 'submitting') {
        return state;
      }
      return action.deadlinePassed
        ? { ...state, phase: 'reconnecting' }
        : ended(state, 'failed', { failureCode: 'internal_error' });
    case 'admission-lost':
      // The submission's turn was never found: it failed, and sending may start over.
      return state.turnId === null && (state.phase === 'submitting' || state.phase === 'reconnecting')
        ? ended(state, 'failed', { failureCode: 'internal_error' })
        : state;
    case 'progress':
      return { ...state, progress: action.steps };
    case 'confirmation-answered':
      return { ...state, confirmation: null };
  }
}
