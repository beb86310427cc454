// Ending a presentation: up to two hide attempts for the generation. An answer, given or
// inferred, ends the hide; a refusal is recorded, never retried; an error is retried once
// unless the state already belongs to another generation.
import {
  NativePresentationCommandError,
  type PresentationClient,
  type PresentationResult,
} from '../presentationClient';

export const HIDE_ATTEMPTS = 2;

export type HideMode = 'wellness' | 'screensaver';

export interface HideOutcome {
  readonly done: boolean;
  readonly outcome: string | null;
}

export async function hidePresentation(
  client: PresentationClient,
  mode: HideMode,
  generation: number,
  countsAsDone: readonly string[] = ['accepted', 'already_hidden'],
): Promise<HideOutcome> {
  const hide = (): Promise<PresentationResult> =>
    mode === 'wellness' ? client.hideWellness(generation) : client.hideScreensaver(generation);
  for (let attempt = 1; attempt <= HIDE_ATTEMPTS; attempt += 1) {
    try {
      const result = await hide();
      const done = countsAsDone.includes(result.outcome);
      if (!done) {
        console.warn(`[${mode}] hide refused`, result.outcome);
      }
      return { done, outcome: result.outcome };
    } catch (error) {
      const stale =
        error instanceof NativePresentationCommandError &&
        error.diagnostic.reconcile.outcome === 'stale_generation';
      if (stale || attempt === HIDE_ATTEMPTS) {
        console.error(`[${mode}] failed to hide presentation`, error);
        return { done: stale && countsAsDone.includes('stale_generation'), outcome: null };
      }
    }
  }
  return { done: false, outcome: null };
}
