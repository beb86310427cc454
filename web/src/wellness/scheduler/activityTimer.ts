// The activity timer: how long the user has worked without a long pause (from the desktop's
// idle time), or, where the idle time is unavailable, how much eligible time has passed.
import type { Thresholds } from './thresholds';

export type SystemState = 'active' | 'locked' | 'sleeping';
export type TimerStrategy = 'recent-input' | 'fallback';

export interface TimerState {
  readonly continuousActiveMs: number;
  readonly fallbackElapsedMs: number;
  readonly enabled: boolean;
  readonly insideSleepWindow: boolean;
  readonly lastIdleMs: number | null;
  readonly lastSampleAtMs: number | null;
  readonly recentInputActive: boolean;
  readonly strategy: TimerStrategy;
  readonly systemState: SystemState;
  readonly thresholdReached: boolean;
  // The next sample only re-establishes the baseline (after a pause or a loss of media).
  readonly rebaseline: boolean;
}

// An idle time in milliseconds, or null when the desktop cannot tell.
export type IdleSample = number | null;

export function createTimer(enabled: boolean): TimerState {
  return reset({
    continuousActiveMs: 0,
    fallbackElapsedMs: 0,
    enabled,
    insideSleepWindow: false,
    lastIdleMs: null,
    lastSampleAtMs: null,
    recentInputActive: false,
    strategy: 'recent-input',
    systemState: 'active',
    thresholdReached: false,
    rebaseline: false,
  });
}

export function isRunning(timer: TimerState): boolean {
  return timer.enabled && timer.systemState === 'active' && !timer.insideSleepWindow;
}

export function reset(timer: TimerState): TimerState {
  return {
    ...timer,
    continuousActiveMs: 0,
    fallbackElapsedMs: 0,
    lastIdleMs: null,
    lastSampleAtMs: null,
    recentInputActive: false,
    thresholdReached: false,
    rebaseline: false,
  };
}

// A pause or a loss of media readiness: the counters stay, the last sample is forgotten.
export function forgetLastSample(timer: TimerState): TimerState {
  return { ...timer, lastIdleMs: null, lastSampleAtMs: null, rebaseline: true };
}

// Reads the answer of `get_recent_input_activity`; anything but a finite idle time of at least
// 0 from an available source is unavailable.
export function readIdleAnswer(answer: unknown): IdleSample {
  if (typeof answer !== 'object' || answer === null) return null;
  const { available, idleMs } = answer as { available?: unknown; idleMs?: unknown };
  return available === true && typeof idleMs === 'number' && Number.isFinite(idleMs) && idleMs >= 0
    ? idleMs
    : null;
}

function reached(timer: TimerState, thresholds: Thresholds): boolean {
  return timer.strategy === 'fallback'
    ? timer.fallbackElapsedMs >= thresholds.fallbackMs
    : timer.recentInputActive && timer.continuousActiveMs >= thresholds.continuousActiveMs;
}

export function applySample(
  timer: TimerState,
  idle: IdleSample,
  nowMs: number,
  thresholds: Thresholds,
): TimerState {
  if (!isRunning(timer)) return reset(timer);
  const previousAt = timer.lastSampleAtMs;
  const hadSample = previousAt !== null;
  const elapsed = hadSample && nowMs >= previousAt ? nowMs - previousAt : 0;
  const active = idle !== null && idle < thresholds.activeTimeoutMs;

  if (timer.rebaseline) {
    const baseline: TimerState = {
      ...timer,
      lastIdleMs: idle,
      lastSampleAtMs: nowMs,
      recentInputActive: active,
      strategy: idle === null ? 'fallback' : 'recent-input',
      rebaseline: !(active || idle === null),
    };
    return { ...baseline, thresholdReached: reached(baseline, thresholds) };
  }

  const fallbackElapsedMs = timer.fallbackElapsedMs + (hadSample ? elapsed : 0);
  if (idle === null) {
    const next: TimerState = {
      ...timer,
      fallbackElapsedMs,
      continuousActiveMs: 0,
      lastIdleMs: null,
      lastSampleAtMs: nowMs,
      recentInputActive: false,
      strategy: 'fallback',
    };
    return { ...next, thresholdReached: reached(next, thresholds) };
  }
  let continuousActiveMs = 0;
  if (!hadSample && active) {
    continuousActiveMs = timer.continuousActiveMs;
  } else if (
    hadSample &&
    timer.strategy === 'recent-input' &&
    timer.recentInputActive &&
    active &&
    timer.lastIdleMs !== null &&
    Math.max(0, timer.lastIdleMs + elapsed - idle) < thresholds.activeTimeoutMs
  ) {
    continuousActiveMs = timer.continuousActiveMs + elapsed;
  }
  const next: TimerState = {
    ...timer,
    fallbackElapsedMs,
    continuousActiveMs,
    lastIdleMs: idle,
    lastSampleAtMs: nowMs,
    recentInputActive: active,
    strategy: 'recent-input',
  };
  return { ...next, thresholdReached: reached(next, thresholds) };
}

// A change of the switch, the sleep window or the system state resets the counters.
export function withEnabled(timer: TimerState, enabled: boolean): TimerState {
  return enabled === timer.enabled ? timer : reset({ ...timer, enabled });
}

export function withSleepWindow(timer: TimerState, inside: boolean): TimerState {
  return inside === timer.insideSleepWindow ? timer : reset({ ...timer, insideSleepWindow: inside });
}

// "active" while already active also resets: the machine came back from something unseen.
export function withSystemState(timer: TimerState, state: SystemState): TimerState {
  return reset({ ...timer, systemState: state });
}

export function withThresholds(timer: TimerState, thresholds: Thresholds): TimerState {
  return { ...timer, thresholdReached: reached(timer, thresholds) };
}
