// The pet window's wellness run: the invitation wave, the join with the exit clip and the
// break's announcement, following the overlay, the walk-in and the hand-back, and every way
// back to the daily drawing. Each step re-checks the run and its phase after every await, so a
// step of a run that moved on does nothing.
import { tryReportPetPlaybackDiagnostic } from '../../frame/analytics/playbackDiagnostic';
import type { Invoke, PresentationClient, WellnessDeparture } from '../presentationClient';
import { cancelBreak, logEnterFailure, playJoinExit, prepareAndRelease } from './departure';
import {
  departureTexts,
  type FirstAppearanceTracker,
  overlayStep,
  readOverlay,
} from './overlayFollower';
import { createRestoreController, type RestoreController } from './restoreController';
import type { PlayingClip, RunExperience, RunPlayback } from './runPlayback';
import {
  IDLE,
  type Invitation,
  overlayGenerationOf,
  type ReturnTarget,
  type RunAction,
  type RunPhase,
  runReducer,
  type RunState,
  type WellnessIntent,
} from './runReducer';

// A run's number, or why none started: the playback held by another experience or the run
// already under way, the invitation clip failing, or a withdrawal while the clip was starting.
export type RequestOutcome = number | 'busy' | 'failed' | 'withdrawn';

export const TIMEOUT_SEAM_MS = 12_000;
export const RETURN_PREPARATION_MS = 5_000;
export const RETURN_ATTEMPTS = 6;
export const RETURN_ATTEMPT_GAP_MS = 400;
export const WALK_IN_PLAYBACK_MS = 12_000;
// An interrupted walk-in resumes at most this often; the last time on a fresh surface.
export const WALK_IN_RESUMES = 2;
export const RETURN_PLACE_COMMAND = 'return_pet_window_to';
// The phases in which the pet window has been hidden for a break.
const AFTER_BREAK: ReadonlySet<RunPhase> = new Set([
  'join-seam',
  'join-exit',
  'fullscreen',
  'return-preparing',
  'return-visible',
]);

// The clips the run binds in code, from the wellness section's hand-off.
export interface HandoffSlots {
  readonly invitationVideoSlot: string;
  readonly joinExitVideoSlot: string;
  readonly returnVideoSlot: string;
}

export interface PetRunOptions {
  client: PresentationClient;
  invoke: Invoke;
  playback: RunPlayback;
  // Feeds the run every overlay state the page takes.
  followOverlay: (listener: (state: unknown) => void) => () => void;
  handoff: () => HandoffSlots | null;
  // The event's clip paths in order when its activity is ready, else null.
  activityPaths: (eventId: string) => readonly string[] | null;
  petId: () => string;
  firstAppearance: FirstAppearanceTracker;
  // The localized first-appearance text with the pet's name.
  firstAppearanceText: () => string;
  now?: () => number;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function after<T>(ms: number, value: T): Promise<T> {
  return new Promise<T>((resolve) => setTimeout(() => resolve(value), ms));
}

function diagnostic(stage: string, fields: Record<string, string | number> = {}): void {
  tryReportPetPlaybackDiagnostic({ stage, mode: 'wellness', playback_path: 'pet_wellness_run', ...fields });
}

export class PetWellnessRun {
  private state: RunState = IDLE;
  private nextRunId = 1;
  private experience: RunExperience | null = null;
  private readonly restore: RestoreController;
  private readonly stopFollowing: () => void;
  private readonly listeners = new Set<(state: RunState) => void>();
  private readonly now: () => number;

  constructor(private readonly options: PetRunOptions) {
    this.now = options.now ?? Date.now;
    this.restore = createRestoreController(options.client, options.invoke);
    this.stopFollowing = options.followOverlay((payload) => this.onOverlay(payload));
  }

  current(): RunState {
    return this.state;
  }

  subscribe(listener: (state: RunState) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  // Starts a run: the pet cuts to the invitation wave (the alert pose) and the invitation shows.
  // Answers the run's number, or why no run could start.
  async request(intent: WellnessIntent, invitation: Invitation, returnTarget: ReturnTarget): Promise<RequestOutcome> {
    if (this.state.phase !== 'idle') {
      return 'busy';
    }
    const runId = this.nextRunId;
    this.nextRunId += 1;
    this.dispatch({ type: 'request', runId, intent, returnTarget });
    const experience = this.options.playback.acquire(`wellness-run:${runId}`);
    if (experience === null) {
      console.warn('[wellness] pet playback busy; the run does not start');
      this.dispatch({ type: 'cancel', runId });
      return 'busy';
    }
    this.experience = experience;
    this.dispatch({ type: 'begin-invitation-preparation', runId });
    const handoff = this.options.handoff();
    try {
      if (handoff === null) {
        throw new Error('The wellness hand-off clips are not configured');
      }
      // No schedule of poses exists yet: the alert pose is reached by cutting to the wave.
      await experience.loop(handoff.invitationVideoSlot, 'standAlert');
    } catch (error) {
      console.warn('[wellness] invitation clip could not start; resuming daily behavior', error);
      diagnostic('invitation_failed', { reason: String(error).slice(0, 200) });
      this.returnToDaily(runId);
      return 'failed';
    }
    if (!this.isRun(runId, 'invitation-preparing')) {
      return 'withdrawn';
    }
    this.dispatch({ type: 'invitation-ready', runId, invitation });
    return runId;
  }

  // The user joined the invitation.
  async join(runId: number): Promise<void> {
    const state = this.state;
    const handoff = this.options.handoff();
    if (state.phase !== 'invitation-visible' || state.runId !== runId || handoff === null) {
      return;
    }
    if (state.eventId === '') {
      this.enterFailed(runId, 'MissingEventId');
      return;
    }
    const videoPaths = this.options.activityPaths(state.eventId);
    if (videoPaths === null || videoPaths.length === 0) {
      this.enterFailed(runId, 'MissingActivityResources');
      return;
    }
    const tracker = this.options.firstAppearance;
    const texts = departureTexts(
      tracker.recorded() ? null : this.options.firstAppearanceText(),
      state.invitation,
    );
    const departure: WellnessDeparture = {
      eventId: state.eventId,
      petId: this.options.petId(),
      title: texts.title,
      description: texts.description,
      videoPaths: [...videoPaths],
    };
    this.dispatch({ type: 'join', runId, departure });
    if (texts.firstAppearance) {
      tracker.start();
    }
    const exit = playJoinExit(
      this.exitPlayback(handoff.joinExitVideoSlot),
      this.now(),
      () => this.dispatch({ type: 'join-exit-visible', runId }),
      this.now,
    );
    try {
      await prepareAndRelease({
        client: this.options.client,
        departure,
        exit: () => exit,
        shouldPresent: () => this.isRun(runId, 'join-seam', 'join-exit'),
        onGeneration: (generation) => this.dispatch({ type: 'overlay-observed', runId, generation }),
      });
    } catch (error) {
      tracker.abandon();
      this.enterFailed(runId, error);
    }
  }

  // The invitation went unanswered: the wave finishes its loop, then the pet resumes its day.
  async timeout(runId: number): Promise<void> {
    if (!this.isRun(runId, 'invitation-visible')) {
      return;
    }
    this.dispatch({ type: 'timeout', runId });
    const loopEnd = this.experience?.nextLoopEnd() ?? Promise.resolve();
    await Promise.race([loopEnd.catch(() => undefined), after(TIMEOUT_SEAM_MS, undefined)]);
    if (this.isRun(runId, 'timeout-seam')) {
      this.returnToDaily(runId);
    }
  }

  // The invitation is taken back before a join: the pet resumes its day at once.
  withdraw(runId: number): void {
    if (this.isRun(runId, 'routing', 'invitation-preparing', 'invitation-visible', 'timeout-seam')) {
      this.experience?.pause();
      this.returnToDaily(runId);
    }
  }

  // The active pet changed: this run ends, and a break it announced is ended for the old pet.
  async petSwitched(): Promise<void> {
    const state = this.state;
    if (state.phase === 'idle') {
      return;
    }
    const generation = overlayGenerationOf(state);
    this.dispatch({ type: 'cancel', runId: state.runId });
    this.experience?.pause();
    this.releasePlayback();
    if (generation !== null) {
      try {
        await cancelBreak(this.options.client, generation);
      } catch (error) {
        console.warn('[wellness] failed to cancel the old pet session during pet switch', error);
      }
    }
  }

  dispose(): void {
    this.stopFollowing();
    if (this.state.phase !== 'idle') {
      this.dispatch({ type: 'cancel', runId: this.state.runId });
    }
    this.releasePlayback();
  }

  private exitPlayback(exitSlot: string) {
    let playing: PlayingClip | null = null;
    const experience = () => {
      if (this.experience === null) {
        throw new Error('The pet playback was released');
      }
      return this.experience;
    };
    return {
      holdExitFirstFrame: () => experience().hold(exitSlot),
      waveLoopEnded: () => experience().nextLoopEnd(),
      playExit: async () => {
        playing = await experience().playHeld();
      },
      exitStopped: () => playing?.stopped ?? Promise.resolve('media-error' as const),
    };
  }

  private onOverlay(payload: unknown): void {
    const reading = readOverlay(payload);
    if (reading === null) {
      return;
    }
    this.options.firstAppearance.observe(reading);
    const step = overlayStep(this.state, reading);
    if (step.kind === 'dispatch') {
      const next = this.dispatch(step.action);
      if (next.phase === 'return-preparing' && step.action.type === 'overlay-closed') {
        void this.walkIn(next.runId, next.overlayGeneration);
      }
    } else if (step.kind === 'ended-before-visible' && this.state.phase !== 'idle') {
      console.warn('[wellness] the break ended before its first visible frame; resuming daily behavior');
      this.returnToDaily(this.state.runId);
    }
  }

  // The return: the walk-in prepared on a fresh surface while the pet window comes back below
  // the overlay, shown, and the screen handed back once its first frame is up.
  private async walkIn(runId: number, generation: number): Promise<void> {
    const transitionId = `wellness-pet:${runId}:return`;
    this.restore.begin(transitionId, generation);
    let preparing = true;
    const preparationLimit = setTimeout(() => {
      if (preparing && this.isRun(runId, 'return-preparing', 'return-visible')) {
        console.warn('[wellness:return] preparation timed out; restoring daily behavior');
        this.recoverAndRestore(runId, transitionId);
      }
    }, RETURN_PREPARATION_MS);
    const stopPreparing = () => {
      preparing = false;
      clearTimeout(preparationLimit);
    };
    const slot = this.options.handoff()?.returnVideoSlot;
    const experience = this.experience;
    if (slot === undefined || experience === null) {
      stopPreparing();
      this.recoverAndRestore(runId, transitionId);
      return;
    }
    let held = false;
    for (let attempt = 1; attempt <= RETURN_ATTEMPTS && !held; attempt += 1) {
      if (!this.isRun(runId, 'return-preparing')) {
        stopPreparing();
        return;
      }
      try {
        await this.options.client.preparePetReturnAfterWellness(generation);
        // Still below the overlay: the walk-in starts where the pet stood when it invited.
        await this.backToReturnTarget(runId);
        await experience.hold(slot);
        held = true;
      } catch (error) {
        console.warn(`[wellness:return] walk-in attempt ${attempt} failed`, error);
        if (attempt < RETURN_ATTEMPTS) {
          await sleep(RETURN_ATTEMPT_GAP_MS);
        }
      }
    }
    if (!this.isRun(runId, 'return-preparing')) {
      stopPreparing();
      return;
    }
    if (!held) {
      stopPreparing();
      console.warn('[wellness:return] walk-in handoff exhausted; resuming daily behavior');
      this.recoverAndRestore(runId, transitionId);
      return;
    }
    this.dispatch({ type: 'return-visible', runId });
    let walkIn: PlayingClip;
    try {
      walkIn = await experience.playHeld();
    } catch {
      stopPreparing();
      console.warn('[wellness:return] visible playback did not start; recovering daily handoff');
      this.recoverAndRestore(runId, transitionId);
      return;
    }
    // A walk-in that never reaches the screen is left to the preparation limit.
    if (!(await walkIn.presented) || !this.isRun(runId, 'return-visible')) {
      return;
    }
    let restored: boolean;
    try {
      restored = await this.restore.request(transitionId);
    } catch (error) {
      console.warn('[wellness:return] restore failed', error);
      restored = false;
    }
    if (!this.isRun(runId, 'return-visible')) {
      stopPreparing();
      return;
    }
    stopPreparing();
    if (!restored) {
      console.warn('[wellness:return] failed to restore pet window');
      diagnostic('return_restore_failed', { generation });
      this.recover(runId, walkIn);
      return;
    }
    let end = await Promise.race([walkIn.stopped, after(WALK_IN_PLAYBACK_MS, 'late' as const)]);
    for (let resumes = 1; end === 'interrupted' && resumes <= WALK_IN_RESUMES; resumes += 1) {
      const resumed = await this.resumeWalkIn(runId, experience, walkIn, resumes);
      if (resumed === null) {
        break;
      }
      walkIn = resumed;
      // Each resumed stretch of the walk-in has the full limit again.
      end = await Promise.race([walkIn.stopped, after(WALK_IN_PLAYBACK_MS, 'late' as const)]);
    }
    if (!this.isRun(runId, 'return-visible')) {
      return;
    }
    if (end === 'late') {
      console.warn('[wellness:return] visible playback timed out; recovering daily handoff');
    } else if (end !== 'ended') {
      console.warn(`[wellness:return] walk-in stopped (${end}); recovering daily handoff`);
      diagnostic('walk_in_stopped', { reason: end, generation });
    }
    if (end === 'ended') {
      this.completeReturn(runId, slot);
    } else {
      this.recover(runId, walkIn);
    }
  }

  // Waits until the walk-in can be seen again and plays it on from where it stopped; null when
  // the run moved on or the clip could not come back on screen.
  private async resumeWalkIn(
    runId: number,
    experience: RunExperience,
    walkIn: PlayingClip,
    resumes: number,
  ): Promise<PlayingClip | null> {
    console.warn(`[wellness:return] walk-in interrupted; resuming (${resumes} of ${WALK_IN_RESUMES})`);
    await experience.whenPlayable();
    if (!this.isRun(runId, 'return-visible')) {
      return null;
    }
    try {
      const resumed = await experience.resume(walkIn, resumes === WALK_IN_RESUMES);
      if (await resumed.presented) {
        return resumed;
      }
      console.warn('[wellness:return] resumed walk-in was not painted; recovering daily handoff');
    } catch (error) {
      console.warn('[wellness:return] walk-in could not resume; recovering daily handoff', error);
    }
    diagnostic('walk_in_resume_failed', { resumes });
    return null;
  }

  private completeReturn(runId: number, fromSlot: string): void {
    this.experience?.settle('sitFront');
    this.dispatch({ type: 'return-ended', runId, fromSlot });
    this.releasePlayback();
    // The daily drawing is back on the stage as the experience lets it go.
    this.dispatch({ type: 'daily-committed', runId });
  }

  // A walk-in that already ended completes the return; anything else ends the run.
  private recover(runId: number, walkIn?: PlayingClip): void {
    const slot = this.options.handoff()?.returnVideoSlot;
    if (walkIn !== undefined && slot !== undefined && this.isRun(runId, 'return-visible')) {
      void Promise.race([walkIn.stopped, Promise.resolve(null)]).then((end) => {
        if (end === 'ended') {
          this.completeReturn(runId, slot);
        } else if (this.isRun(runId, 'return-visible')) {
          this.cancelRun(runId);
        }
      });
      return;
    }
    if (this.isRun(runId)) {
      this.cancelRun(runId);
    }
  }

  // The desktop may have moved the hidden pet during the break (a display change, say): it goes
  // back where it stood when it invited. Only after a break, so a pet the user dragged while
  // the bubble showed stays where it was put.
  private async backToReturnTarget(runId: number): Promise<void> {
    const state = this.state;
    if (state.phase === 'idle' || state.runId !== runId || !AFTER_BREAK.has(state.phase)) {
      return;
    }
    const { x, y } = state.returnTarget;
    try {
      await this.options.invoke(RETURN_PLACE_COMMAND, { x, y });
    } catch (error) {
      console.warn('[wellness:return] could not put the pet back where it stood', error);
    }
  }

  private recoverAndRestore(runId: number, transitionId: string): void {
    this.recover(runId);
    if (this.restore.needsRestore(transitionId)) {
      this.restore.request(transitionId).catch((error: unknown) => {
        console.warn('[wellness:return] failed to restore pet window', error);
      });
    }
  }

  private cancelRun(runId: number): void {
    void this.backToReturnTarget(runId);
    this.dispatch({ type: 'cancel', runId });
    this.releasePlayback();
  }

  private enterFailed(runId: number, error: unknown): void {
    logEnterFailure(error);
    diagnostic('wellness_enter_failure', {
      error_type: typeof error === 'string' ? error : error instanceof Error ? error.name : 'Error',
    });
    this.returnToDaily(runId);
  }

  private returnToDaily(runId: number): void {
    if (!this.isRun(runId)) {
      return;
    }
    if (this.state.phase === 'timeout-seam') {
      const fromSlot = this.options.handoff()?.invitationVideoSlot ?? '';
      this.dispatch({ type: 'return-ignored-to-daily', runId, fromSlot });
    } else {
      this.dispatch({ type: 'return-to-daily', runId });
    }
    if (this.state.phase === 'daily-returning' || this.state.phase === 'invitation-returning') {
      this.releasePlayback();
      this.dispatch({ type: 'daily-committed', runId });
    } else {
      this.cancelRun(runId);
    }
  }

  private releasePlayback(): void {
    this.experience?.release();
    this.experience = null;
  }

  private isRun(runId: number, ...phases: RunPhase[]): boolean {
    const state = this.state;
    return (
      state.phase !== 'idle' &&
      state.runId === runId &&
      (phases.length === 0 || phases.includes(state.phase))
    );
  }

  private dispatch(action: RunAction): RunState {
    const next = runReducer(this.state, action);
    if (next !== this.state) {
      this.state = next;
      for (const listener of [...this.listeners]) {
        listener(next);
      }
    }
    return this.state;
  }
}
