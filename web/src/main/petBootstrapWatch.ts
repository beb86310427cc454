// The main window's watch over the pet page: when the pet should be on screen but its page has
// not come up, it asks the native side for the one reload a run may have. The native side keeps
// the rules (a fresh page gets 15 s, a ticket lives 5 s, one reload per run); the watch only
// asks when it matters, and looks again only when something changed or a wait is due.
import { z } from 'zod';

import { errorText, invoke, type InvokeArgs } from '../frame/bridge';

export const DISPLAY_STATE_COMMAND = 'get_pet_display_state';
export const PREPARE_COMMAND = 'prepare_pet_bootstrap_recovery';
export const RECOVER_COMMAND = 'recover_pet_bootstrap';

// How soon a pet that is held back for a while (no window yet, a display recovery, a wellness
// break) is looked at again, and a chance that passed is asked for anew.
export const RECHECK_MS = 3_000;
export const MAX_RETRY_AFTER_MS = 15_000;

// What the pet page should be drawing, as the native side names it.
export interface BootstrapTarget {
  readonly accountKey: string;
  readonly petId: string;
  readonly assetStateId: string;
}

// watching: a look is under way or due; idle: nothing to do until something changes;
// recovered: the run's one reload was granted, and the watch is done.
export type WatchPhase = 'idle' | 'watching' | 'recovered';

const displayStateSchema = z.strictObject({
  moveInSuppressed: z.boolean(),
  petEnabled: z.boolean(),
  hasAvailablePet: z.boolean(),
  rendererReady: z.boolean(),
  rendererDecoded: z.boolean(),
  rendererHasPresentedFrame: z.boolean(),
  rendererPresentationStage: z.enum(['none', 'target', 'decoded', 'presented']),
  displayRecoveryActive: z.boolean(),
  wellnessGate: z.enum(['allow', 'hide', 'preserve']),
  shouldShow: z.boolean(),
  windowExists: z.boolean(),
  windowLogicallyVisible: z.boolean().nullable(),
  windowDwmCloaked: z.null(),
  windowReachable: z.boolean().nullable(),
  monitorCount: z.number().int().min(0).nullable(),
});
export type PetDisplayState = z.infer<typeof displayStateSchema>;

const preparationSchema = z.discriminatedUnion('status', [
  z.strictObject({
    status: z.literal('ready'),
    ticket: z.number().int().min(1).max(Number.MAX_SAFE_INTEGER),
  }),
  z.strictObject({
    status: z.literal('deferred'),
    retryAfterMs: z.number().int().min(1).max(MAX_RETRY_AFTER_MS),
  }),
  z.strictObject({ status: z.literal('unavailable') }),
]);

// ask: the pet should show and its page never reported; later: the pet is held back for now;
// nothing: the page reported (it is alive), or the pet is not meant to show.
export type Verdict = 'ask' | 'later' | 'nothing';

export function verdictOf(state: PetDisplayState): Verdict {
  const reported =
    state.rendererReady ||
    state.rendererHasPresentedFrame ||
    state.rendererPresentationStage !== 'none';
  if (reported || !state.petEnabled || !state.hasAvailablePet) {
    return 'nothing';
  }
  if (
    !state.windowExists ||
    state.displayRecoveryActive ||
    state.wellnessGate !== 'allow' ||
    state.moveInSuppressed
  ) {
    return 'later';
  }
  return 'ask';
}

type Outcome =
  | { readonly next: 'idle' }
  | { readonly next: 'recovered' }
  | { readonly next: 'after'; readonly ms: number };

const IDLE: Outcome = { next: 'idle' };

function sameTarget(a: BootstrapTarget | null, b: BootstrapTarget | null): boolean {
  if (a === null || b === null) {
    return a === b;
  }
  return a.accountKey === b.accountKey && a.petId === b.petId && a.assetStateId === b.assetStateId;
}

// A command's answer, when it is one the schema accepts; anything else is logged and null.
async function ask<T>(command: string, args: InvokeArgs, schema: z.ZodType<T>): Promise<T | null> {
  let answer: unknown;
  try {
    answer = await invoke(command, args);
  } catch (error) {
    console.warn(`[pet-bootstrap] ${command} failed: ${errorText(error)}`);
    return null;
  }
  const parsed = schema.safeParse(answer);
  if (!parsed.success) {
    console.warn(`[pet-bootstrap] unexpected answer to ${command}: ${JSON.stringify(answer)}`);
    return null;
  }
  return parsed.data;
}

export class PetBootstrapWatch {
  private target: BootstrapTarget | null = null;
  private phase: WatchPhase = 'idle';
  private timer: ReturnType<typeof setTimeout> | undefined;
  // One look at a time; a change during a look makes its answer out of date.
  private looking = false;
  private changedMeanwhile = false;
  private stopped = false;

  constructor(private readonly onPhase: (phase: WatchPhase) => void = () => undefined) {}

  // The pet page's target (null: no pet). The same target again means the settings or the pet
  // data changed: a reason to look again.
  update(target: BootstrapTarget | null): void {
    if (this.stopped || this.phase === 'recovered') {
      return;
    }
    if (!sameTarget(target, this.target)) {
      this.target = target;
    }
    if (this.looking) {
      this.changedMeanwhile = true;
      return;
    }
    this.lookNow();
  }

  stop(): void {
    this.stopped = true;
    clearTimeout(this.timer);
    this.timer = undefined;
  }

  private setPhase(phase: WatchPhase): void {
    if (phase !== this.phase) {
      this.phase = phase;
      this.onPhase(phase);
    }
  }

  private lookNow(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
    const target = this.target;
    if (target === null) {
      this.setPhase('idle');
      return;
    }
    this.setPhase('watching');
    this.looking = true;
    this.changedMeanwhile = false;
    void this.look(target).then((outcome) => this.settle(outcome));
  }

  private settle(outcome: Outcome): void {
    this.looking = false;
    if (this.stopped) {
      return;
    }
    if (outcome.next === 'recovered') {
      this.setPhase('recovered');
      return;
    }
    if (this.changedMeanwhile) {
      this.lookNow();
      return;
    }
    if (outcome.next === 'idle') {
      this.setPhase('idle');
      return;
    }
    this.timer = setTimeout(() => {
      this.timer = undefined;
      this.lookNow();
    }, outcome.ms);
  }

  private async look(target: BootstrapTarget): Promise<Outcome> {
    const state = await ask(
      DISPLAY_STATE_COMMAND,
      { petId: target.petId, assetStateId: target.assetStateId },
      displayStateSchema,
    );
    // A look that a change overtook asks nothing: the next look starts at once.
    if (state === null || this.stopped || this.changedMeanwhile) {
      return IDLE;
    }
    switch (verdictOf(state)) {
      case 'nothing':
        return IDLE;
      case 'later':
        return { next: 'after', ms: RECHECK_MS };
      case 'ask':
        break;
    }
    // An answer that does not fit counts as unavailable.
    const preparation = await ask(PREPARE_COMMAND, { ...target }, preparationSchema);
    if (preparation === null || this.stopped) {
      return IDLE;
    }
    switch (preparation.status) {
      case 'unavailable':
        return IDLE;
      case 'deferred':
        return { next: 'after', ms: preparation.retryAfterMs };
      case 'ready':
        break;
    }
    // At once: the ticket lives a few seconds, and only while nothing changes.
    const recovered = await ask(
      RECOVER_COMMAND,
      { ticket: preparation.ticket, ...target },
      z.boolean(),
    );
    if (recovered === true) {
      console.info('[pet-bootstrap] the pet page never came up: its reload was requested');
      return { next: 'recovered' };
    }
    // false: something changed between the two calls, so the chance passed for now. A failure
    // (no pet window, a reload that failed) has spent the run's chance already.
    return recovered === false ? { next: 'after', ms: RECHECK_MS } : IDLE;
  }
}
