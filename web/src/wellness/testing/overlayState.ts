// Overlay state records for tests, as the native side would send them.
import { DEFAULT_SCREENSAVER_STATE, type ScreensaverState } from '../screensaverState';

export function overlayState(patch: Partial<ScreensaverState> = {}): ScreensaverState {
  return { ...DEFAULT_SCREENSAVER_STATE, ...patch };
}

// A wellness break of `generation` prepared by show_wellness with these clips.
export function wellnessBreak(
  generation: number,
  patch: Partial<ScreensaverState> = {},
): ScreensaverState {
  return overlayState({
    mode: 'wellness',
    isShowing: true,
    generation,
    eventId: 'stretch',
    petId: 'pet-1',
    title: 'Stretch with me',
    description: 'Roll your shoulders.',
    videoPaths: ['/pets/pet-1/30-tr-sit-to-stretch.mp4', '/pets/pet-1/31-idle-stretch-subtle.mp4'],
    durationSeconds: 8,
    ...patch,
  });
}
