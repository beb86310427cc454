import { describe, expect, it } from 'vitest';

import {
  analyticsFor,
  mergeSnapshot,
  type TutorialAction,
  type TutorialSnapshot,
  type TutorialStep,
  tutorialSnapshotSchema,
} from './snapshot';
import { tutorialSnapshot } from './snapshotFixture';

const snapshot = tutorialSnapshot;

const RUN_B = '0e4d4b8e-2a31-4c8c-8e0e-7f6a1d3b9c02';


describe('the snapshot schema', () => {
  const good = snapshot('summon');
  it.each<[string, unknown, boolean]>([
    ['a whole snapshot', good, true],
    ['an extra member', { ...good, extra: 1 }, false],
    ['an extra target member', { ...good, target: { ...good.target, mood: 'x' } }, false],
    ['version 2', { ...good, version: 2 }, false],
    ['epoch 0', { ...good, runEpoch: 0 }, false],
    ['an epoch past the safe integers', { ...good, runEpoch: 2 ** 53 }, false],
    ['a run id that is no UUID', { ...good, runId: 'run-1' }, false],
    ['an unknown step', { ...good, step: 'dancing' }, false],
    ['an empty pet name', { ...good, target: { ...good.target, petName: '' } }, false],
    ['an unknown pronoun', { ...good, target: { ...good.target, petPronoun: 'it' } }, false],
    ['null', null, false],
  ])('%s: accepted %s', (_, payload, accepted) => {
    expect(tutorialSnapshotSchema.safeParse(payload).success).toBe(accepted);
  });
});

describe('merging snapshots', () => {
  it.each<[string, TutorialSnapshot | null, TutorialSnapshot, 'current' | 'incoming']>([
    ['the first one', null, snapshot('summon'), 'incoming'],
    ['a later step of the run', snapshot('summon'), snapshot('ask-input'), 'incoming'],
    ['the same step again', snapshot('summon'), snapshot('summon'), 'incoming'],
    ['an earlier step of the run', snapshot('ask-input'), snapshot('summon'), 'current'],
    ['another run with a smaller epoch', snapshot('guide'), snapshot('preparing', RUN_B, 1), 'current'],
    ['another run with the same epoch', snapshot('guide'), snapshot('preparing', RUN_B, 2), 'current'],
    ['another run with a larger epoch', snapshot('guide'), snapshot('preparing', RUN_B, 3), 'incoming'],
  ])('%s: keeps the %s one', (_, current, incoming, kept) => {
    expect(mergeSnapshot(current, incoming)).toBe(kept === 'current' ? current : incoming);
  });
});

describe('the analytics of an applied action', () => {
  it.each<[TutorialAction, TutorialStep, string | null, object | null]>([
    ['summon', 'summon', 'superpower_tutorial_intro', { method: 'click_pet' }],
    ['enter', 'ask-input', 'superpower_tutorial_ask', {}],
    ['enter', 'reminder-input', 'superpower_tutorial_reminder', { method: 'enter' }],
    ['next', 'next', 'superpower_tutorial_next', {}],
    ['next', 'guide', 'superpower_tutorial_next', {}],
    ['skip', 'summon', 'superpower_tutorial_skip', { entry: 'intro' }],
    ['escape', 'thinking', 'superpower_tutorial_skip', { entry: 'ask' }],
    ['escape', 'next', 'superpower_tutorial_skip', { entry: 'next' }],
    ['skip', 'reminder', 'superpower_tutorial_skip', { entry: 'reminder' }],
    ['skip', 'returning', 'superpower_tutorial_skip', { entry: 'ok' }],
    ['escape', 'preparing', 'superpower_tutorial_skip', { entry: 'skip' }],
    ['escape', 'guide', 'superpower_tutorial_skip', { entry: 'skip' }],
    ['ready', 'preparing', null, null],
    ['typed', 'ask-typing', null, null],
    ['got-it', 'complete', null, null],
  ])('%s in %s', (action, step, event, properties) => {
    const analytics = analyticsFor(action, step);
    expect(analytics?.event ?? null).toBe(event);
    expect(analytics?.properties ?? null).toEqual(properties);
  });

  it('tells the return button from Enter in the reminder input', () => {
    expect(analyticsFor('enter', 'reminder-input', 'submit_button')?.properties).toEqual({
      method: 'submit_button',
    });
  });
});
