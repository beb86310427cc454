// Reports the pet's drawing to the native side, which shows the window and lets it take
// clicks only once a frame of the active pet is on screen. Each render attempt has its own,
// strictly larger generation and walks target → decoded → presented, one call at a time.
import { z } from 'zod';

import { errorText, invoke } from '../../frame/bridge';

export const RENDERER_READY_COMMAND = 'set_pet_renderer_ready';
// The pause before a rejected call is sent again, and the shortest gap between two attempts
// restarted because of the native side's answer (unless the settings change in between).
export const RETRY_DELAY_MS = 1000;

export type RendererStage = 'target' | 'decoded' | 'presented';

export interface PetTarget {
  readonly petId: string;
  readonly assetStateId: string;
}

// How far the view got with drawing the target.
export type DrawnStage = 'none' | 'decoded' | 'presented';

export interface PetRenderState {
  // null: no pet, nothing drawn and nothing reported.
  readonly target: PetTarget | null;
  // Counts the settings changes received; a change is a reason to try again.
  readonly settingsRevision: number;
  readonly drawn: DrawnStage;
}

const outcomeSchema = z.enum([
  'applied',
  'active_pet_mismatch',
  'stale_generation',
  'conflicting_identity',
  'missing_target',
  'target_mismatch',
]);

type Outcome = z.infer<typeof outcomeSchema>;

interface Attempt {
  readonly generation: number;
  readonly target: PetTarget;
  readonly preserve: boolean;
  // The last stage the native side applied.
  acked: RendererStage | null;
  // 'stopped' waits for the next settings change.
  status: 'running' | 'stopped' | 'done';
  // Whether the call for the current stage was rejected once already.
  rejected: boolean;
}

function sameTarget(a: PetTarget, b: PetTarget): boolean {
  return a.petId === b.petId && a.assetStateId === b.assetStateId;
}

export class RendererReadiness {
  private generation = 0;
  private attempt: Attempt | null = null;
  private drawn: DrawnStage = 'none';
  private settingsRevision: number | null = null;
  // The pet whose frame the native side was told is on screen.
  private presentedPetId: string | null = null;
  private inFlight = false;
  private resendTimer: ReturnType<typeof setTimeout> | undefined;
  private cooldownTimer: ReturnType<typeof setTimeout> | undefined;
  private restartWanted = false;
  private disposed = false;

  update(state: PetRenderState): void {
    if (this.disposed) {
      return;
    }
    const settingsChanged =
      this.settingsRevision !== null && state.settingsRevision !== this.settingsRevision;
    this.settingsRevision = state.settingsRevision;
    if (state.target === null) {
      this.abandon();
      this.presentedPetId = null;
      this.drawn = 'none';
      return;
    }
    this.drawn = state.drawn;
    if (settingsChanged) {
      this.endCooldown();
    }
    if (this.attempt === null || !sameTarget(this.attempt.target, state.target)) {
      this.restartWanted = false;
      this.startAttempt(state.target);
      return;
    }
    if (settingsChanged && (this.attempt.status === 'stopped' || this.restartWanted)) {
      this.restartWanted = false;
      this.startAttempt(state.target);
      this.startCooldown();
      return;
    }
    this.pump();
  }

  dispose(): void {
    this.disposed = true;
    this.attempt = null;
    clearTimeout(this.resendTimer);
    clearTimeout(this.cooldownTimer);
  }

  private abandon(): void {
    this.attempt = null;
    this.restartWanted = false;
    clearTimeout(this.resendTimer);
    this.resendTimer = undefined;
  }

  private startAttempt(target: PetTarget): void {
    this.abandon();
    this.generation += 1;
    this.attempt = {
      generation: this.generation,
      target,
      preserve: this.presentedPetId === target.petId,
      acked: null,
      status: 'running',
      rejected: false,
    };
    this.pump();
  }

  // A restart the native side asked for: at once, then at most once a second unless the
  // settings change, so an answer that keeps coming back never turns into a loop.
  private restart(): void {
    if (this.cooldownTimer !== undefined) {
      this.restartWanted = true;
      return;
    }
    if (this.attempt !== null) {
      this.startAttempt(this.attempt.target);
    }
    this.startCooldown();
  }

  private startCooldown(): void {
    clearTimeout(this.cooldownTimer);
    this.cooldownTimer = setTimeout(() => {
      this.cooldownTimer = undefined;
      if (this.restartWanted) {
        this.restartWanted = false;
        this.restart();
      }
    }, RETRY_DELAY_MS);
  }

  private endCooldown(): void {
    clearTimeout(this.cooldownTimer);
    this.cooldownTimer = undefined;
  }

  private nextStage(attempt: Attempt): RendererStage | null {
    switch (attempt.acked) {
      case null:
        return 'target';
      case 'target':
        return this.drawn !== 'none' ? 'decoded' : null;
      case 'decoded':
        return this.drawn === 'presented' ? 'presented' : null;
      case 'presented':
        return null;
    }
  }

  private pump(): void {
    const attempt = this.attempt;
    if (
      this.disposed ||
      this.inFlight ||
      attempt === null ||
      attempt.status !== 'running' ||
      this.resendTimer !== undefined
    ) {
      return;
    }
    const stage = this.nextStage(attempt);
    if (stage === null) {
      return;
    }
    this.inFlight = true;
    invoke(RENDERER_READY_COMMAND, {
      petId: attempt.target.petId,
      assetStateId: attempt.target.assetStateId,
      generation: attempt.generation,
      ready: stage === 'presented',
      stage,
      preservePresentedFrame: attempt.preserve,
    }).then(
      (answer: unknown) => this.settle(attempt, stage, answer, null),
      (error: unknown) => this.settle(attempt, stage, null, error),
    );
  }

  private settle(attempt: Attempt, stage: RendererStage, answer: unknown, error: unknown): void {
    this.inFlight = false;
    if (this.disposed) {
      return;
    }
    // The answer of an attempt that was replaced meanwhile changes nothing.
    if (attempt !== this.attempt) {
      this.pump();
      return;
    }
    const outcome = error === null ? outcomeSchema.safeParse(answer) : null;
    if (outcome === null || !outcome.success) {
      this.rejected(attempt, error === null ? `unexpected answer to ${stage}` : errorText(error));
      return;
    }
    this.react(attempt, stage, outcome.data);
  }

  private rejected(attempt: Attempt, text: string): void {
    if (!attempt.rejected) {
      attempt.rejected = true;
      this.resendTimer = setTimeout(() => {
        this.resendTimer = undefined;
        this.pump();
      }, RETRY_DELAY_MS);
      return;
    }
    attempt.status = 'stopped';
    console.warn(`[pet] renderer readiness not reported: ${text}`);
  }

  private react(attempt: Attempt, stage: RendererStage, outcome: Outcome): void {
    switch (outcome) {
      case 'applied':
        attempt.acked = stage;
        attempt.rejected = false;
        if (stage === 'presented') {
          attempt.status = 'done';
          this.presentedPetId = attempt.target.petId;
        }
        this.pump();
        return;
      case 'active_pet_mismatch':
        attempt.status = 'stopped';
        return;
      case 'missing_target':
      case 'target_mismatch':
      case 'stale_generation':
      case 'conflicting_identity':
        attempt.status = 'stopped';
        this.restart();
        return;
    }
  }
}
