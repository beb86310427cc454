// The remaining whole seconds of a break or a screensaver clock, and their mm:ss form.

export const COUNTDOWN_START_DELAY_MS = 2_000;
export const COUNTDOWN_REFRESH_MS = 250;

// Until `countdownStartMs` the full length stays on screen; never below zero.
export function remainingSeconds(plannedEndMs: number, countdownStartMs: number, nowMs: number): number {
  return Math.max(0, Math.ceil((plannedEndMs - Math.max(nowMs, countdownStartMs)) / 1000));
}

export function formatMinutesSeconds(totalSeconds: number): string {
  const seconds = Math.max(0, Math.floor(totalSeconds));
  const minutes = Math.floor(seconds / 60);
  return `${String(minutes).padStart(2, '0')}:${String(seconds % 60).padStart(2, '0')}`;
}
