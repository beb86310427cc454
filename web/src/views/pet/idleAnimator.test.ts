import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import {
  BLINK_CLOSED_MS,
  BLINK_MAX_GAP_MS,
  type IdleFrame,
  startIdleAnimator,
  type VisibilitySource,
} from './idleAnimator';

// A document stand-in whose visibility the test switches.
function fakeVisibility(hidden = false) {
  const target = new EventTarget();
  const source = {
    hidden,
    addEventListener: (type: string, listener: () => void) =>
      target.addEventListener(type, listener),
    removeEventListener: (type: string, listener: () => void) =>
      target.removeEventListener(type, listener),
    set(next: boolean) {
      source.hidden = next;
      target.dispatchEvent(new Event('visibilitychange'));
    },
  };
  return source satisfies VisibilitySource;
}

describe('idle animation', () => {
  let frames: { at: number; frame: IdleFrame }[];
  const record = (frame: IdleFrame) => frames.push({ at: Date.now(), frame });

  beforeEach(() => {
    // Date is faked too, so the recorded times are the timers' own and never the machine's.
    vi.useFakeTimers({
      now: 0,
      toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'],
    });
    frames = [];
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('blinks and breathes in discrete steps, never more than six changes a second', () => {
    const stop = startIdleAnimator({ visibility: fakeVisibility(), onFrame: record });
    vi.advanceTimersByTime(120_000);
    stop();
    const stopped = Date.now();

    const blinks = frames.filter(
      ({ frame }, i) => frame.eyesClosed && !frames[i - 1]?.frame.eyesClosed,
    );
    expect(blinks.length).toBeGreaterThanOrEqual(120_000 / BLINK_MAX_GAP_MS - 1);
    expect(frames.some(({ frame }) => frame.breathIn)).toBe(true);
    // Every blink opens again after its closed time (a breath step may fall inside it); a
    // blink cut short by the stop has no such time.
    for (const blink of blinks.filter(({ at }) => at + BLINK_CLOSED_MS < stopped)) {
      const opened = frames.find(({ at, frame }) => at > blink.at && !frame.eyesClosed);
      expect(opened?.at).toBe(blink.at + BLINK_CLOSED_MS);
    }
    for (const { at } of frames) {
      const withinASecond = frames.filter((other) => other.at >= at && other.at < at + 1000);
      expect(withinASecond.length).toBeLessThanOrEqual(6);
    }
  });

  it.each([
    [0, 3000],
    [0.999, 5997],
  ])('with a random draw of %d, blinks after %d ms', (random, gap) => {
    const start = Date.now();
    const stop = startIdleAnimator({
      visibility: fakeVisibility(),
      onFrame: record,
      random: () => random,
    });
    vi.advanceTimersByTime(6000);
    stop();
    expect(frames.find(({ frame }) => frame.eyesClosed)?.at).toBe(start + gap);
  });

  it('stops while the window is hidden and comes back when it is shown', () => {
    const visibility = fakeVisibility();
    const stop = startIdleAnimator({ visibility, onFrame: record, random: () => 0 });
    vi.advanceTimersByTime(3000 + BLINK_CLOSED_MS / 2);
    expect(frames.at(-1)?.frame.eyesClosed).toBe(true);

    visibility.set(true);
    // Hidden mid-blink: the eyes open at once, then nothing more is scheduled.
    expect(frames.at(-1)?.frame.eyesClosed).toBe(false);
    const whileHidden = frames.length;
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(60_000);
    expect(frames.length).toBe(whileHidden);

    visibility.set(false);
    vi.advanceTimersByTime(3000);
    expect(frames.length).toBeGreaterThan(whileHidden);

    stop();
    expect(vi.getTimerCount()).toBe(0);
    visibility.set(false);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('does not start in a hidden window', () => {
    const visibility = fakeVisibility(true);
    const stop = startIdleAnimator({ visibility, onFrame: record });
    vi.advanceTimersByTime(60_000);
    expect(frames).toEqual([]);
    visibility.set(false);
    expect(vi.getTimerCount()).toBeGreaterThan(0);
    stop();
  });
});
