import { describe, expect, it } from 'vitest';

import { DEFAULT_WELLNESS_CONFIG } from '../config/schema';
import { createTimer, withSystemState } from './activityTimer';
import { type DecisionInputs, decide } from './decision';
import { thresholdsFor } from './thresholds';
import { chooseEvent } from './weightedChoice';

const thresholds = thresholdsFor(DEFAULT_WELLNESS_CONFIG, 'balanced');
const worked = { ...createTimer(true), continuousActiveMs: thresholds.continuousActiveMs, lastSampleAtMs: 1 };

// Everything allows an invitation: each row below turns one thing on, with the rows above off.
const open: DecisionInputs = {
  wellnessEnabled: true,
  updatePromptOnly: false,
  petHidden: false,
  sessionActive: false,
  mediaReady: true,
  insideSleepWindow: false,
  bubbleUp: false,
  reminderVisible: false,
  reminderDueInMs: null,
  bubbleShownBefore: true,
  stopwatchMs: 0,
  firstBubbleDelayMs: 180_000,
  timer: worked,
  thresholds,
  retryGateAhead: false,
  inAlertPose: true,
};

describe('the invitation decision', () => {
  it.each<[string, Partial<DecisionInputs>, string, string | null]>([
    ['preference off', { wellnessEnabled: false, petHidden: true }, 'blocked', 'disabled'],
    ['update prompt only', { updatePromptOnly: true, sessionActive: true }, 'blocked', 'disabled'],
    ['pet hidden', { petHidden: true, sessionActive: true }, 'blocked', 'pet-hidden'],
    ['break running', { sessionActive: true, mediaReady: false }, 'blocked', 'wellness-session'],
    ['media pending', { mediaReady: false, insideSleepWindow: true }, 'blocked', 'resources-pending'],
    ['sleep period', { insideSleepWindow: true, timer: withSystemState(worked, 'locked') }, 'blocked', 'sleep-period'],
    ['locked', { timer: withSystemState(worked, 'locked'), bubbleUp: true }, 'blocked', 'system-paused'],
    ['bubble up', { bubbleUp: true, reminderVisible: true }, 'showing', 'bubble-visible'],
    ['reminder card up', { reminderVisible: true, reminderDueInMs: 10_000 }, 'blocked', 'reminder-visible'],
    ['reminder due in 45 s', { reminderDueInMs: 45_000, bubbleShownBefore: false }, 'blocked', 'reminder-imminent'],
    ['reminder due in 60 s', { reminderDueInMs: 60_000 }, 'blocked', 'reminder-imminent'],
    ['reminder due in 61 s', { reminderDueInMs: 61_000 }, 'ready', null],
    ['reminder overdue', { reminderDueInMs: 0 }, 'ready', null],
    ['first bubble not yet due', { bubbleShownBefore: false, stopwatchMs: 179_999 }, 'waiting', 'first-bubble-delay'],
    ['threshold not reached', { timer: { ...worked, continuousActiveMs: 1 }, retryGateAhead: true }, 'waiting', 'activity-threshold'],
    ['no sample yet', { timer: { ...worked, lastSampleAtMs: null } }, 'waiting', 'activity-threshold'],
    ['retry gate ahead', { retryGateAhead: true, inAlertPose: false }, 'waiting', 'invitation-retry'],
    ['pet not in its alert pose', { inAlertPose: false }, 'blocked', 'pet-transition'],
    ['nothing against it', {}, 'ready', null],
  ])('%s', (_, change, phase, blocker) => {
    expect(decide({ ...open, ...change })).toMatchObject({ phase, blocker });
  });

  it('reports the compared values and the source of the threshold involved', () => {
    expect(decide({ ...open, bubbleShownBefore: false, stopwatchMs: 5000 })).toEqual({
      phase: 'waiting',
      blocker: 'first-bubble-delay',
      progressMs: 5000,
      thresholdMs: 180_000,
      triggerSource: 'first-bubble',
    });
    const fallback = { ...worked, strategy: 'fallback' as const, fallbackElapsedMs: 7_200_000 };
    expect(decide({ ...open, timer: fallback })).toEqual({
      phase: 'ready',
      blocker: null,
      progressMs: 7_200_000,
      thresholdMs: 7_200_000,
      triggerSource: 'fallback',
    });
    expect(decide({ ...open, petHidden: true })).toMatchObject({ progressMs: 0, thresholdMs: 0, triggerSource: null });
  });
});

describe('the weighted choice', () => {
  const events = [
    { id: 'stretch', weight: 40 },
    { id: 'drink-water', weight: 40 },
    { id: 'co-breathe', weight: 20 },
  ];
  it.each<[number, string]>([
    [0, 'stretch'],
    [0.3999, 'stretch'],
    [0.4, 'drink-water'],
    [0.8, 'co-breathe'],
    [1 - Number.EPSILON, 'co-breathe'],
    [1, 'co-breathe'],
  ])('r = %d chooses %s', (r, id) => {
    expect(chooseEvent(events, () => r)).toBe(id);
  });

  it('chooses nothing without events or with a zero sum', () => {
    expect(chooseEvent([], () => 0.5)).toBeNull();
    expect(chooseEvent([{ id: 'stretch', weight: 0 }], () => 0.5)).toBeNull();
  });
});
