// The pet's departure: show_wellness at the join, the exit clip, then the release (or a hide
// when the run moved on meanwhile). The seam wait and the exit clip share one budget counted
// from the join, so the release comes at most 12 s after show_wellness, well within the
// overlay's own entry deadline and the native preparation time-out.
import { withTimeout } from '../../frame/bridge';
import type { PresentationClient, WellnessDeparture } from '../presentationClient';

export const JOIN_EXIT_BUDGET_MS = 12_000;
export const EXIT_FIRST_FRAME_ATTEMPTS = 3;
export const EXIT_FIRST_FRAME_RETRY_MS = 240;

export type ExitEnd = 'ended' | 'interrupted' | 'media-error' | 'not-painted' | 'source-changed';

// What the exit needs of the pet's playback layer.
export interface JoinExitPlayback {
  // Decodes the exit clip's first frame on a hidden surface and holds it.
  holdExitFirstFrame(): Promise<void>;
  // Settles when the invitation wave reaches the end of its current loop.
  waveLoopEnded(): Promise<void>;
  // Shows and starts the exit clip; rejects when it does not start.
  playExit(): Promise<void>;
  // Settles with how the visible exit clip stopped.
  exitStopped(): Promise<ExitEnd>;
}

const EXIT_LOGS: Record<Exclude<ExitEnd, 'ended'>, string> = {
  // The break goes on without the rest of the exit: the pet is out of sight either way.
  interrupted: '[wellness:join-exit] playback interrupted; entering fullscreen',
  'media-error': '[wellness:join-exit] media error while visible; entering fullscreen',
  'not-painted': '[wellness:join-exit] frame not painted after start; entering fullscreen',
  'source-changed': '[wellness:join-exit] media changed while visible; entering fullscreen',
};

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

const LATE = Symbol('late');

// `work`'s outcome, or 'late' once the deadline has passed.
function before<T>(work: Promise<T>, deadlineMs: number, now: () => number): Promise<T | 'late'> {
  return withTimeout(work, Math.max(0, deadlineMs - now()), () => LATE).catch((error: unknown) => {
    if (error === LATE) {
      return 'late' as const;
    }
    throw error;
  });
}

async function holdWithRetries(playback: JoinExitPlayback): Promise<void> {
  for (let attempt = 1; ; attempt += 1) {
    try {
      await playback.holdExitFirstFrame();
      return;
    } catch (error) {
      if (attempt >= EXIT_FIRST_FRAME_ATTEMPTS) {
        throw error;
      }
      await sleep(EXIT_FIRST_FRAME_RETRY_MS);
    }
  }
}

// Plays the exit clip within the budget; settles (never rejects) when the break may be released.
export async function playJoinExit(
  playback: JoinExitPlayback,
  joinedAtMs: number,
  onVisible: () => void,
  now: () => number = Date.now,
): Promise<void> {
  const deadline = joinedAtMs + JOIN_EXIT_BUDGET_MS;
  try {
    const ready = await before(
      Promise.all([holdWithRetries(playback), playback.waveLoopEnded()]),
      deadline,
      now,
    );
    if (ready === 'late') {
      console.warn('[wellness:join-exit] exit clip not ready in time; entering fullscreen');
      return;
    }
  } catch (error) {
    console.warn('[wellness:join-exit] exit clip could not be prepared; entering fullscreen', error);
    return;
  }
  onVisible();
  try {
    await playback.playExit();
  } catch {
    console.warn('[wellness:join-exit] visible playback did not start; entering fullscreen');
    return;
  }
  const stopped = await before(playback.exitStopped(), deadline, now).catch(
    (): ExitEnd => 'media-error',
  );
  if (stopped === 'late') {
    console.warn('[wellness:join-exit] visible playback timed out; entering fullscreen');
  } else if (stopped !== 'ended') {
    console.warn(EXIT_LOGS[stopped]);
  }
}

export interface PrepareAndReleaseOptions {
  client: PresentationClient;
  departure: WellnessDeparture;
  // Settles when the exit clip has finished, failed or run out of time.
  exit: () => Promise<void>;
  // Whether the run is still this run in join-seam or join-exit.
  shouldPresent: () => boolean;
  onGeneration: (generation: number) => void;
}

// Answers the break's generation, or nothing when the run had already moved on.
export async function prepareAndRelease(options: PrepareAndReleaseOptions): Promise<number | undefined> {
  const { client } = options;
  if (!options.shouldPresent()) {
    return undefined;
  }
  const answer = await client.prepareWellness(options.departure);
  if (typeof answer !== 'number' || !Number.isSafeInteger(answer) || answer <= 0) {
    throw new Error('show_wellness returned an invalid overlay generation');
  }
  options.onGeneration(answer);
  await options.exit();
  if (options.shouldPresent()) {
    await client.releaseWellnessPresentation(answer);
  } else {
    // Cancelled before it was shown.
    await client.hideWellness(answer);
  }
  return answer;
}

// Ends a break the run no longer wants: hide, then hand the pet back even when the hide failed.
export async function cancelBreak(client: PresentationClient, generation: number): Promise<void> {
  let hideError: unknown = null;
  try {
    await client.hideWellness(generation);
  } catch (error) {
    hideError = error;
  }
  await client.restorePetAfterWellness(generation);
  if (hideError !== null) {
    throw hideError;
  }
}

export function logEnterFailure(error: unknown): void {
  const name = error instanceof Error ? error.name : typeof error === 'string' ? error : 'Error';
  console.error(`[Corvel][Fusion] stage=wellness-enter-failure errorType=${name}`);
}
