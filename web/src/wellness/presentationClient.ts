// The native presentation commands of the fullscreen overlay, sent with a time limit. A lost
// or failed answer is checked against a fresh read of the overlay state, so that a command
// that did take effect is not reported (and retried) as a failure. Refusals such as
// "stale_generation" are answers, never reconciled.
import { invoke as bridgeInvoke } from '../frame/bridge';
import { parseScreensaverState, type ScreensaverState } from './screensaverState';

export const COMMAND_TIMEOUT_MS = 2_000;
export const STATE_READ_TIMEOUT_MS = 750;
const ERROR_NAME_LIMIT = 120;

export type ReconcileOutcome =
  | 'not_needed'
  | 'confirmed'
  | 'not_confirmed'
  | 'stale_generation'
  | 'query_timed_out'
  | 'query_failed';

export type ReconciledCommand =
  | 'present_wellness'
  | 'acknowledge_wellness_visible_frame'
  | 'present_screensaver'
  | 'hide_wellness'
  | 'hide_screensaver';

export interface PresentationResult {
  readonly command: ReconciledCommand;
  readonly generation: number;
  readonly operationId: string;
  readonly outcome: string;
  readonly nativeOutcome: string | null;
  readonly nativeState: ScreensaverState | null;
  readonly commandErrorName: string | null;
  readonly timedOut: boolean;
  readonly timeoutMs: number;
  readonly reconcile: {
    readonly attempted: boolean;
    readonly command: 'get_screensaver_state';
    readonly outcome: ReconcileOutcome;
    readonly timeoutMs: number;
  };
  readonly reconcileErrorName: string | null;
}

export type UnreconciledResult = Omit<PresentationResult, 'outcome'>;

export class NativePresentationAttemptTimeoutError extends Error {
  constructor(
    readonly command: string,
    readonly limitMs: number,
  ) {
    super(`Native presentation command ${command} timed out after ${limitMs}ms`);
    this.name = 'NativePresentationAttemptTimeoutError';
  }
}

export class NativePresentationCommandError extends Error {
  constructor(
    readonly diagnostic: UnreconciledResult,
    cause: unknown,
  ) {
    super(
      `Native presentation command ${diagnostic.command} did not reconcile generation ` +
        `${diagnostic.generation} (${diagnostic.reconcile.outcome})`,
      { cause },
    );
    this.name = 'NativePresentationCommandError';
  }
}

// What the show_wellness command takes.
export interface WellnessDeparture {
  eventId: string;
  petId: string;
  title: string;
  description: string;
  videoPaths: string[];
}

interface CommandShape {
  operation: string;
  inferred: string;
  // Whether the state shows the command's effect (the state is already for its generation).
  shows(state: ScreensaverState): boolean;
}

const wellness = (state: ScreensaverState) => state.mode === 'wellness';

const COMMANDS: Record<ReconciledCommand, CommandShape> = {
  present_wellness: {
    operation: 'wellness-present',
    inferred: 'already_started',
    shows: (s) =>
      s.isShowing &&
      wellness(s) &&
      s.screensaverPetRetired &&
      (s.wellnessPresentationStarted || s.wellnessPresented),
  },
  acknowledge_wellness_visible_frame: {
    operation: 'wellness-visible-frame',
    inferred: 'already_acknowledged',
    shows: (s) => s.isShowing && wellness(s) && s.screensaverPetRetired && s.wellnessPresented,
  },
  present_screensaver: {
    operation: 'screensaver-present',
    inferred: 'already_started',
    shows: (s) => s.isShowing && !wellness(s) && s.screensaverPresented,
  },
  hide_wellness: {
    operation: 'wellness-hide',
    inferred: 'already_hidden',
    shows: (s) =>
      !s.isShowing &&
      wellness(s) &&
      (s.wellnessPresented || (!s.wellnessPresentationStarted && !s.screensaverPetRetired)),
  },
  hide_screensaver: {
    operation: 'screensaver-hide',
    inferred: 'already_hidden',
    shows: (s) =>
      !s.isShowing &&
      !wellness(s) &&
      !s.screensaverPresentationStarted &&
      !s.screensaverPresented &&
      !s.screensaverPetRetired,
  },
};

export function errorName(error: unknown): string {
  const name =
    error instanceof Error ? error.name : error === null ? 'null' : typeof error;
  return name.slice(0, ERROR_NAME_LIMIT);
}

type Raced<T> = { ok: true; value: T } | { ok: false; error: unknown; timedOut: boolean };

// Races `work` against a timer; an answer after the timer fired is ignored.
function race<T>(work: Promise<T>, ms: number, onTimeout: () => unknown): Promise<Raced<T>> {
  return new Promise((resolve) => {
    let settled = false;
    const timer = setTimeout(() => {
      settled = true;
      resolve({ ok: false, error: onTimeout(), timedOut: true });
    }, ms);
    work.then(
      (value) => {
        if (!settled) {
          settled = true;
          clearTimeout(timer);
          resolve({ ok: true, value });
        }
      },
      (error: unknown) => {
        if (!settled) {
          settled = true;
          clearTimeout(timer);
          resolve({ ok: false, error, timedOut: false });
        }
      },
    );
  });
}

export type Invoke = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

export interface PresentationClient {
  prepareWellness(departure: WellnessDeparture): Promise<unknown>;
  releaseWellnessPresentation(generation: number): Promise<void>;
  presentWellness(generation: number): Promise<PresentationResult>;
  acknowledgeWellnessVisibleFrame(generation: number): Promise<PresentationResult>;
  presentScreensaver(generation: number): Promise<PresentationResult>;
  hideWellness(generation: number): Promise<PresentationResult>;
  hideScreensaver(generation: number): Promise<PresentationResult>;
  preparePetReturnAfterWellness(generation: number): Promise<void>;
  restorePetAfterWellness(generation: number): Promise<boolean>;
}

export function createPresentationClient(invoke: Invoke = bridgeInvoke): PresentationClient {
  async function reconciled(
    command: ReconciledCommand,
    generation: number,
  ): Promise<PresentationResult> {
    const shape = COMMANDS[command];
    const base = {
      command,
      generation,
      operationId: `${shape.operation}:${generation}`,
      timeoutMs: COMMAND_TIMEOUT_MS,
    };
    const answer = await race(
      invoke<unknown>(command, { generation }),
      COMMAND_TIMEOUT_MS,
      () => new NativePresentationAttemptTimeoutError(command, COMMAND_TIMEOUT_MS),
    );
    if (answer.ok) {
      const outcome = String(answer.value);
      return {
        ...base,
        outcome,
        nativeOutcome: outcome,
        nativeState: null,
        commandErrorName: null,
        timedOut: false,
        reconcile: {
          attempted: false,
          command: 'get_screensaver_state',
          outcome: 'not_needed',
          timeoutMs: STATE_READ_TIMEOUT_MS,
        },
        reconcileErrorName: null,
      };
    }

    const read = await race(
      invoke<unknown>('get_screensaver_state'),
      STATE_READ_TIMEOUT_MS,
      () =>
        new NativePresentationAttemptTimeoutError('get_screensaver_state', STATE_READ_TIMEOUT_MS),
    );
    let state: ScreensaverState | null = null;
    let outcome: ReconcileOutcome;
    let reconcileErrorName: string | null = null;
    if (read.ok) {
      state = parseScreensaverState(read.value);
      if (state === null) {
        outcome = 'query_failed';
        reconcileErrorName = 'invalid_state';
      } else if (state.generation !== generation) {
        outcome = 'stale_generation';
      } else {
        outcome = shape.shows(state) ? 'confirmed' : 'not_confirmed';
      }
    } else {
      outcome = read.timedOut ? 'query_timed_out' : 'query_failed';
      reconcileErrorName = errorName(read.error);
    }
    const diagnostic: UnreconciledResult = {
      ...base,
      nativeOutcome: null,
      nativeState: state,
      commandErrorName: errorName(answer.error),
      timedOut: answer.timedOut,
      reconcile: {
        attempted: true,
        command: 'get_screensaver_state',
        outcome,
        timeoutMs: STATE_READ_TIMEOUT_MS,
      },
      reconcileErrorName,
    };
    if (outcome === 'confirmed') {
      return { ...diagnostic, outcome: shape.inferred };
    }
    throw new NativePresentationCommandError(diagnostic, answer.error);
  }

  return {
    prepareWellness: (departure) => invoke<unknown>('show_wellness', { ...departure }),
    releaseWellnessPresentation: async (generation) => {
      await invoke('release_wellness_presentation', { generation });
    },
    presentWellness: (generation) => reconciled('present_wellness', generation),
    acknowledgeWellnessVisibleFrame: (generation) =>
      reconciled('acknowledge_wellness_visible_frame', generation),
    presentScreensaver: (generation) => reconciled('present_screensaver', generation),
    hideWellness: (generation) => reconciled('hide_wellness', generation),
    hideScreensaver: (generation) => reconciled('hide_screensaver', generation),
    preparePetReturnAfterWellness: async (generation) => {
      await invoke('prepare_pet_return_after_wellness', { generation });
    },
    restorePetAfterWellness: async (generation) =>
      (await invoke<unknown>('restore_pet_after_wellness', { generation })) === true,
  };
}

let shared: PresentationClient | null = null;

// The page's one client.
export function presentationClient(): PresentationClient {
  shared ??= createPresentationClient();
  return shared;
}
