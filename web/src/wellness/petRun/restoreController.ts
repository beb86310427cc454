// Hands the screen back after the pet's walk-in: one shared restore_pet_after_wellness per
// return, so the return and a recovery cannot both send it. A restore that answers false or
// times out is checked against the overlay state: the native fallback may already have done it.
import { withTimeout } from '../../frame/bridge';
import type { Invoke, PresentationClient } from '../presentationClient';
import { parseScreensaverState } from '../screensaverState';

export const RESTORE_TIMEOUT_MS = 1_500;
export const RESTORE_STATE_READ_TIMEOUT_MS = 1_000;

const RESTORE_TIMED_OUT = 'Wellness Return native restore timed out';
const STATE_READ_TIMED_OUT = 'Wellness Return native restore state query timed out';
const STILL_PENDING = 'Wellness Return native restore remained pending after timeout';

class RestoreTimeout extends Error {}

function limit<T>(work: Promise<T>, ms: number, message: string): Promise<T> {
  return withTimeout(work, ms, () => new RestoreTimeout(message));
}

export interface RestoreController {
  begin(transitionId: string, generation: number): void;
  needsRestore(transitionId: string): boolean;
  request(transitionId: string): Promise<boolean>;
}

export function createRestoreController(client: PresentationClient, invoke: Invoke): RestoreController {
  let pair: { transitionId: string; generation: number } | null = null;
  let inFlight: { transitionId: string; promise: Promise<boolean> } | null = null;

  async function restore(generation: number): Promise<boolean> {
    try {
      if (await limit(client.restorePetAfterWellness(generation), RESTORE_TIMEOUT_MS, RESTORE_TIMED_OUT)) {
        return true;
      }
    } catch (error) {
      if (!(error instanceof RestoreTimeout)) {
        throw error;
      }
    }
    const state = parseScreensaverState(
      await limit(invoke<unknown>('get_screensaver_state'), RESTORE_STATE_READ_TIMEOUT_MS, STATE_READ_TIMED_OUT),
    );
    if (state === null || state.generation !== generation || state.mode !== 'wellness') {
      return false;
    }
    if (!state.isShowing && !state.wellnessPresented) {
      return true;
    }
    throw new Error(STILL_PENDING);
  }

  return {
    begin(transitionId, generation) {
      pair = { transitionId, generation };
      inFlight = null;
    },
    needsRestore: (transitionId) => pair?.transitionId === transitionId,
    request(transitionId) {
      const current = pair;
      if (current === null || current.transitionId !== transitionId) {
        return Promise.resolve(false);
      }
      if (inFlight !== null && inFlight.transitionId === transitionId) {
        return inFlight.promise;
      }
      const promise = restore(current.generation).finally(() => {
        if (pair === current) {
          pair = null;
        }
        if (inFlight?.promise === promise) {
          inFlight = null;
        }
      });
      inFlight = { transitionId, promise };
      return promise;
    },
  };
}
