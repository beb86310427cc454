// The pet window's wellness run as one record: its phase and what the phase holds. Every action
// names its run; an action of another run, or one the phase does not take, changes nothing.
import type { WellnessDeparture } from '../presentationClient';

export interface ReturnTarget {
  readonly x: number;
  readonly y: number;
}

export interface WellnessIntent {
  readonly eventId: string;
}

export interface Invitation {
  readonly eventId: string;
  readonly title: string;
  readonly description: string;
}

type Run = { readonly runId: number; readonly returnTarget: ReturnTarget };

export type RunState =
  | { readonly phase: 'idle' }
  | (Run & { readonly phase: 'routing' | 'invitation-preparing'; readonly intent: WellnessIntent })
  | (Run & { readonly phase: 'invitation-visible'; readonly eventId: string; readonly invitation: Invitation })
  | (Run & { readonly phase: 'timeout-seam'; readonly eventId: string })
  | (Run & { readonly phase: 'invitation-returning' | 'daily-handoff'; readonly fromSlot: string })
  | (Run & {
      readonly phase: 'join-seam' | 'join-exit';
      readonly departure: WellnessDeparture;
      readonly overlayGeneration: number | null;
    })
  | (Run & { readonly phase: 'fullscreen'; readonly eventId: string; readonly overlayGeneration: number })
  | (Run & { readonly phase: 'return-preparing' | 'return-visible'; readonly overlayGeneration: number })
  | (Run & { readonly phase: 'daily-returning' });

export type RunPhase = RunState['phase'];

export const RUN_PHASES: readonly RunPhase[] = [
  'idle',
  'routing',
  'invitation-preparing',
  'invitation-visible',
  'timeout-seam',
  'invitation-returning',
  'join-seam',
  'join-exit',
  'fullscreen',
  'return-preparing',
  'return-visible',
  'daily-handoff',
  'daily-returning',
];

export type RunAction =
  | { type: 'request'; runId: number; intent: WellnessIntent; returnTarget: ReturnTarget }
  | { type: 'begin-invitation-preparation'; runId: number }
  | { type: 'invitation-ready'; runId: number; invitation: Invitation }
  | { type: 'join'; runId: number; departure: WellnessDeparture }
  | { type: 'timeout'; runId: number }
  | { type: 'return-ignored-to-daily'; runId: number; fromSlot: string }
  | { type: 'join-exit-visible'; runId: number }
  | { type: 'overlay-observed'; runId: number; generation: number }
  | { type: 'fullscreen-entered'; runId: number }
  | { type: 'overlay-closed'; runId: number; generation: number }
  | { type: 'return-to-daily'; runId: number }
  | { type: 'return-visible'; runId: number }
  | { type: 'return-ended'; runId: number; fromSlot: string }
  | { type: 'daily-committed'; runId: number }
  | { type: 'cancel'; runId: number };

export const IDLE: RunState = { phase: 'idle' };

const RETURNS_TO_DAILY: readonly RunPhase[] = [
  'routing',
  'invitation-preparing',
  'invitation-visible',
  'join-seam',
  'join-exit',
  'fullscreen',
];

export function runReducer(state: RunState, action: RunAction): RunState {
  if (action.type === 'request') {
    return state.phase === 'idle'
      ? { phase: 'routing', runId: action.runId, intent: action.intent, returnTarget: action.returnTarget }
      : state;
  }
  if (state.phase === 'idle' || state.runId !== action.runId) {
    return state;
  }
  const run = { runId: state.runId, returnTarget: state.returnTarget };
  switch (action.type) {
    case 'begin-invitation-preparation':
      return state.phase === 'routing' ? { ...state, phase: 'invitation-preparing' } : state;
    case 'invitation-ready':
      return state.phase === 'invitation-preparing'
        ? { ...run, phase: 'invitation-visible', eventId: state.intent.eventId, invitation: action.invitation }
        : state;
    case 'join':
      return state.phase === 'invitation-visible'
        ? { ...run, phase: 'join-seam', departure: action.departure, overlayGeneration: null }
        : state;
    case 'timeout':
      return state.phase === 'invitation-visible'
        ? { ...run, phase: 'timeout-seam', eventId: state.eventId }
        : state;
    case 'return-ignored-to-daily':
      return state.phase === 'timeout-seam'
        ? { ...run, phase: 'invitation-returning', fromSlot: action.fromSlot }
        : state;
    case 'join-exit-visible':
      return state.phase === 'join-seam' ? { ...state, phase: 'join-exit' } : state;
    case 'overlay-observed':
      if (state.phase === 'join-seam' || state.phase === 'join-exit') {
        return state.overlayGeneration === null ? { ...state, overlayGeneration: action.generation } : state;
      }
      return state;
    case 'fullscreen-entered':
      if ((state.phase === 'join-seam' || state.phase === 'join-exit') && state.overlayGeneration !== null) {
        return {
          ...run,
          phase: 'fullscreen',
          eventId: state.departure.eventId,
          overlayGeneration: state.overlayGeneration,
        };
      }
      return state;
    case 'overlay-closed':
      if (
        (state.phase === 'join-seam' || state.phase === 'join-exit' || state.phase === 'fullscreen') &&
        state.overlayGeneration !== null &&
        state.overlayGeneration === action.generation
      ) {
        return { ...run, phase: 'return-preparing', overlayGeneration: action.generation };
      }
      return state;
    case 'return-to-daily':
      return RETURNS_TO_DAILY.includes(state.phase) ? { ...run, phase: 'daily-returning' } : state;
    case 'return-visible':
      return state.phase === 'return-preparing' ? { ...state, phase: 'return-visible' } : state;
    case 'return-ended':
      return state.phase === 'return-visible'
        ? { ...run, phase: 'daily-handoff', fromSlot: action.fromSlot }
        : state;
    case 'daily-committed':
      return state.phase === 'daily-handoff' ||
        state.phase === 'daily-returning' ||
        state.phase === 'invitation-returning'
        ? IDLE
        : state;
    case 'cancel':
      return IDLE;
  }
}

// The generation of the break this run announced, once known.
export function overlayGenerationOf(state: RunState): number | null {
  return 'overlayGeneration' in state ? state.overlayGeneration : null;
}
