// The fullscreen overlay's state record as the native side broadcasts it on
// "screensaver://state" and answers to get_screensaver_state.
import { z } from 'zod';

export const SCREENSAVER_STATE_EVENT = 'screensaver://state';

const count = z.number().int().min(0);

export const screensaverStateSchema = z.object({
  description: z.string(),
  eventId: z.string().nullable(),
  isShowing: z.boolean(),
  durationSeconds: count,
  endsAtMs: count,
  mode: z.string(),
  petId: z.string(),
  title: z.string(),
  // A u64 above 2^53 still arrives as a number; it only has to compare equal to itself.
  generation: count,
  videoPaths: z.array(z.string()),
  screensaverPresentationStarted: z.boolean(),
  screensaverPresented: z.boolean(),
  screensaverPetRetired: z.boolean(),
  wellnessPresentationReleased: z.boolean(),
  wellnessPresentationStarted: z.boolean(),
  wellnessPresented: z.boolean(),
});

export type ScreensaverState = z.infer<typeof screensaverStateSchema>;

// What the native side holds before any presentation.
export const DEFAULT_SCREENSAVER_STATE: ScreensaverState = Object.freeze({
  description: 'Take three deep breaths.',
  eventId: null,
  isShowing: false,
  durationSeconds: 30,
  endsAtMs: 0,
  mode: 'scheduled',
  petId: '',
  title: 'A little pause?',
  generation: 0,
  videoPaths: [],
  screensaverPresentationStarted: false,
  screensaverPresented: false,
  screensaverPetRetired: false,
  wellnessPresentationReleased: false,
  wellnessPresentationStarted: false,
  wellnessPresented: false,
}) as ScreensaverState;

export function parseScreensaverState(value: unknown): ScreensaverState | null {
  const parsed = screensaverStateSchema.safeParse(value);
  return parsed.success ? parsed.data : null;
}

export function isWellnessBreak(state: ScreensaverState, generation: number): boolean {
  return state.mode === 'wellness' && state.generation === generation;
}
