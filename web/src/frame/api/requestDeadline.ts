// Time limits of back-end requests.
export const DEFAULT_REQUEST_TIMEOUT_MS = 15_000;
export const PET_LIST_REQUEST_TIMEOUT_MS = 30_000;
export const DOCUMENT_REQUEST_TIMEOUT_MS = 10_000;

export interface RequestDeadline {
  // Aborts on the time limit or when the caller's signal aborts.
  readonly signal: AbortSignal;
  timedOut(): boolean;
  cancelled(): boolean;
  // Stops the timer and lets go of the caller's signal; call when the request settles.
  clear(): void;
}

// One controller for the time limit and the caller's signal (the engine has neither
// AbortSignal.timeout nor AbortSignal.any).
export function startRequestDeadline(
  timeoutMs: number,
  callerSignal?: AbortSignal,
): RequestDeadline {
  const controller = new AbortController();
  let timedOut = false;
  let cancelled = false;
  const onCallerAbort = () => {
    if (!controller.signal.aborted) {
      cancelled = true;
      controller.abort();
    }
  };
  const timer = setTimeout(() => {
    if (!controller.signal.aborted) {
      timedOut = true;
      controller.abort();
    }
  }, timeoutMs);
  if (callerSignal?.aborted) {
    onCallerAbort();
  } else {
    callerSignal?.addEventListener('abort', onCallerAbort, { once: true });
  }
  return {
    signal: controller.signal,
    timedOut: () => timedOut,
    cancelled: () => cancelled,
    clear() {
      clearTimeout(timer);
      callerSignal?.removeEventListener('abort', onCallerAbort);
    },
  };
}
