import { describe, expect, it } from 'vitest';

import { createStorageArea } from '../../frame/storage/storageArea';
import { wellnessBreak } from '../testing/overlayState';
import { departureTexts, FirstAppearanceTracker, overlayStep, readOverlay } from './overlayFollower';
import type { RunState } from './runReducer';

const departure = { eventId: 'stretch', petId: 'p', title: 't', description: 'd', videoPaths: ['/a.mp4'] };
const run = { runId: 2, returnTarget: { x: 0, y: 0 } };
const joined: RunState = { ...run, phase: 'join-exit', departure, overlayGeneration: 4 };

function memoryArea() {
  const values = new Map<string, string>();
  const storage = {
    getItem: (key: string) => values.get(key) ?? null,
    setItem: (key: string, value: string) => void values.set(key, value),
    removeItem: (key: string) => void values.delete(key),
  } as unknown as Storage;
  return { area: createStorageArea('local', () => storage), values };
}

describe('following the overlay from the pet window', () => {
  it.each([
    ['showing and presented', { wellnessPresented: true }, 'fullscreen-entered'],
    ['closed after its first frame', { isShowing: false, wellnessPresented: true }, 'overlay-closed'],
    ['ended before its first frame', { isShowing: false }, 'ended-before-visible'],
    ['still preparing', {}, 'none'],
    ['another generation', { generation: 5, wellnessPresented: true }, 'none'],
  ])('a break %s', (_, patch, expected) => {
    const reading = readOverlay(wellnessBreak(4, patch));
    expect(reading).not.toBeNull();
    const step = overlayStep(joined, reading!);
    expect(step.kind === 'dispatch' ? step.action.type : step.kind).toBe(expected);
  });

  it.each([
    ['an ordinary screensaver', { mode: 'preview', isShowing: true, generation: 4 }],
    ['a state without isShowing', { mode: 'wellness', generation: 4 }],
    ['nothing', null],
  ])('ignores %s', (_, payload) => {
    expect(readOverlay(payload)).toBeNull();
  });

  it('takes no step before the run knows its generation', () => {
    const early: RunState = { ...run, phase: 'join-seam', departure, overlayGeneration: null };
    expect(overlayStep(early, readOverlay(wellnessBreak(4, { wellnessPresented: true }))!).kind).toBe('none');
  });
});

describe('first appearance', () => {
  const key = 'corvelle:wellness-first-appearance:v1';

  it('is recorded only once the break that used it is presented', () => {
    const { area, values } = memoryArea();
    const tracker = new FirstAppearanceTracker(area);
    tracker.start();
    tracker.observe(readOverlay(wellnessBreak(4))!);
    tracker.observe(readOverlay(wellnessBreak(5, { wellnessPresented: true }))!);
    expect(values.has(key)).toBe(false);
    tracker.observe(readOverlay(wellnessBreak(4, { wellnessPresented: true }))!);
    expect(values.get(key)).toBe('true');
    expect(tracker.recorded()).toBe(true);
  });

  it('is not recorded for a break that ended before its first frame', () => {
    const { area, values } = memoryArea();
    const tracker = new FirstAppearanceTracker(area);
    tracker.start();
    tracker.observe(readOverlay(wellnessBreak(4))!);
    tracker.observe(readOverlay(wellnessBreak(4, { isShowing: false }))!);
    tracker.observe(readOverlay(wellnessBreak(4, { isShowing: false, wellnessPresented: true }))!);
    expect(values.has(key)).toBe(false);
  });

  it('splits the first-appearance text into title and description', () => {
    expect(departureTexts('Mochi has a ritual\nFollow along.\nThen back.', { title: 'x', description: 'y' })).toEqual({
      title: 'Mochi has a ritual',
      description: 'Follow along.\nThen back.',
      firstAppearance: true,
    });
    expect(departureTexts(null, { title: 'x', description: 'y' })).toEqual({
      title: 'x',
      description: 'y',
      firstAppearance: false,
    });
  });
});
