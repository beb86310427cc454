import { describe, expect, it } from 'vitest';

import { DEFAULT_WELLNESS_CONFIG } from '../config/schema';
import {
  applySample,
  createTimer,
  forgetLastSample,
  type IdleSample,
  readIdleAnswer,
  type TimerState,
  withEnabled,
  withSleepWindow,
  withSystemState,
  withThresholds,
} from './activityTimer';
import { thresholdsFor, type WellnessFrequency } from './thresholds';

const MINUTE = 60_000;
const balanced = thresholdsFor(DEFAULT_WELLNESS_CONFIG, 'balanced');

// Samples every minute from t = 0 with the given idle times.
function run(idles: IdleSample[], timer = createTimer(true), thresholds = balanced, start = 0) {
  let state = timer;
  const seen: TimerState[] = [];
  idles.forEach((idle, i) => {
    state = applySample(state, idle, start + i * MINUTE, thresholds);
    seen.push(state);
  });
  return { state, seen };
}

const minutesUntilReached = (idle: IdleSample, frequency: WellnessFrequency) => {
  const thresholds = thresholdsFor(DEFAULT_WELLNESS_CONFIG, frequency);
  let timer = createTimer(true);
  for (let minute = 0; minute < 400; minute += 1) {
    timer = applySample(timer, idle, minute * MINUTE, thresholds);
    if (timer.thresholdReached) return minute;
  }
  return null;
};

describe('the activity timer', () => {
  it.each<[WellnessFrequency, number, number]>([
    ['balanced', 30, 120],
    ['less', 45, 180],
    ['more', 21, 84],
  ])('at "%s" reaches its threshold after %i active minutes, or %i minutes without idle time', (frequency, active, fallback) => {
    expect(minutesUntilReached(1000, frequency)).toBe(active);
    expect(minutesUntilReached(null, frequency)).toBe(fallback);
  });

  it('ten idle minutes reset the continuous counter at the next sample; the second active sample counts again', () => {
    const { seen } = run([0, 1000, 1000, 10 * MINUTE, 500, 1000]);
    expect(seen.map((s) => s.continuousActiveMs)).toEqual([0, MINUTE, 2 * MINUTE, 0, 0, MINUTE]);
  });

  it('a pause of input shorter than the timeout between samples does not break the run, a longer one does', () => {
    // The idle time dropped, but 9 minutes of it passed between two samples a minute apart.
    const kept = run([0, 0, 9 * MINUTE]);
    expect(kept.state.continuousActiveMs).toBe(2 * MINUTE);
    // Idle 9.5 min at one sample, 1 s at the next: 10.5 min of silence, the run starts over.
    const broken = run([0, 9.5 * MINUTE, 1000]);
    expect(broken.state.continuousActiveMs).toBe(0);
  });

  it.each<[string, (t: TimerState) => TimerState]>([
    ['the switch', (t) => withEnabled(t, false)],
    ['the sleep window', (t) => withSleepWindow(t, true)],
    ['the system state', (t) => withSystemState(t, 'locked')],
    ['an "active" state while active', (t) => withSystemState(t, 'active')],
  ])('a change of %s resets the counters', (_, change) => {
    const { state } = run([0, 0, 0, null, null]);
    expect(state.fallbackElapsedMs).toBe(4 * MINUTE);
    const after = change(state);
    expect(after).toMatchObject({ continuousActiveMs: 0, fallbackElapsedMs: 0, lastSampleAtMs: null, thresholdReached: false });
  });

  it('does not count while stopped', () => {
    const locked = withSystemState(createTimer(true), 'locked');
    expect(run([0, 0, 0], locked).state).toMatchObject({ continuousActiveMs: 0, fallbackElapsedMs: 0 });
  });

  it('after a pause keeps the counters; the first sample only sets the baseline', () => {
    const before = run([0, 0, 0]).state;
    const paused = forgetLastSample(before);
    // Resumed an hour later: the hour is not counted.
    const resumed = run([0, 0], paused, balanced, 60 * MINUTE).seen;
    expect(resumed.map((s) => s.continuousActiveMs)).toEqual([2 * MINUTE, 3 * MINUTE]);
    expect(resumed.map((s) => s.fallbackElapsedMs)).toEqual([2 * MINUTE, 3 * MINUTE]);
  });

  it('a clock that went back adds nothing', () => {
    let timer = applySample(createTimer(true), 0, 10 * MINUTE, balanced);
    timer = applySample(timer, 0, 5 * MINUTE, balanced);
    expect(timer).toMatchObject({ continuousActiveMs: 0, fallbackElapsedMs: 0 });
  });

  it('new thresholds only recompute whether the threshold is reached', () => {
    const { state } = run(Array.from({ length: 25 }, () => 0));
    expect(state.thresholdReached).toBe(false);
    const more = withThresholds(state, thresholdsFor(DEFAULT_WELLNESS_CONFIG, 'more'));
    expect(more).toMatchObject({ thresholdReached: true, continuousActiveMs: 24 * MINUTE });
  });

  it.each<[unknown, IdleSample]>([
    [{ available: true, idleMs: 1500 }, 1500],
    [{ available: true, idleMs: 0 }, 0],
    [{ available: false, idleMs: null }, null],
    [{ available: true, idleMs: -1 }, null],
    [{ available: true, idleMs: Number.POSITIVE_INFINITY }, null],
    [{ available: 'yes', idleMs: 10 }, null],
    [null, null],
    ['1500', null],
  ])('reads the idle answer %j as %j', (answer, expected) => {
    expect(readIdleAnswer(answer)).toBe(expected);
  });
});
