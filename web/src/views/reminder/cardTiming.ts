// The card's waits.
export const RETRY_DELAYS_MS = [250, 1000, 5000] as const;
export const REFRESH_PERIOD_MS = 1000;
export const EXIT_WAIT_MS = 500;
export const TUTORIAL_EXIT_TIMEOUT_MS = 2000;
export const TUTORIAL_ATTEMPTS = 3;
export const PET_EXIT_MS = 250;

// The wait after the `failures`-th failure in a row; the last one repeats.
export function retryDelay(failures: number): number {
  return RETRY_DELAYS_MS[Math.min(Math.max(failures, 1), RETRY_DELAYS_MS.length) - 1];
}

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export function prefersReducedMotion(): boolean {
  return globalThis.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;
}
