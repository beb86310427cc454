import { afterEach, describe, expect, it, vi } from 'vitest';

import {
  applyPresentation,
  INITIAL_MAIN_WINDOW_PRESENTATION,
  type MainWindowPresentation,
  type PresentationState,
  readPresentationPayload,
  seedPresentation,
} from './mainWindowPresentation';

const detail = { petId: 'p', skillId: 's' };
const learning = { petId: 'p', skillId: 's', startOperationId: 'op' };

function state(id: number, surveyInvitationOpen = false, cycle = 0): PresentationState {
  return {
    presentation: { ...INITIAL_MAIN_WINDOW_PRESENTATION, presentationId: id },
    presentationCycle: cycle,
    surveyInvitationOpen,
  };
}

function accepted(payload: unknown): MainWindowPresentation {
  const read = readPresentationPayload(payload);
  if (read === null) {
    throw new Error('payload refused');
  }
  return read;
}

describe('readPresentationPayload', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it.each<[string, unknown]>([
    ['id 0', { presentationId: 0 }],
    ['a negative id', { presentationId: -3 }],
    ['a fractional id', { presentationId: 1.5 }],
    ['an unsafe id', { presentationId: Number.MAX_SAFE_INTEGER + 1 }],
    ['a text id', { presentationId: '2' }],
    ['no payload', null],
    [
      'both targets',
      { presentationId: 2, skillDetailTarget: detail, skillLearningTarget: learning },
    ],
    [
      'a detail target with an empty skill',
      { presentationId: 2, skillDetailTarget: { petId: 'p', skillId: '' } },
    ],
    ['a detail target that is a list', { presentationId: 2, skillDetailTarget: ['p', 's'] }],
    ['a learning target without operation', { presentationId: 2, skillLearningTarget: detail }],
  ])('refuses %s with the warning', (_, payload) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(readPresentationPayload(payload)).toBeNull();
    expect(warn).toHaveBeenCalledWith('[survey] ignored invalid main-window presentation');
  });

  it.each<[string, unknown, Partial<MainWindowPresentation>]>([
    [
      'a bare id',
      { presentationId: 1 },
      { presentationId: 1, skillDetailTarget: null, skillLearningTarget: null },
    ],
    [
      'a detail target',
      { presentationId: 4, skillDetailTarget: detail },
      { skillDetailTarget: detail, skillLearningTarget: null },
    ],
    [
      'a learning target with a null detail',
      { presentationId: 4, skillDetailTarget: null, skillLearningTarget: learning },
      { skillDetailTarget: null, skillLearningTarget: learning },
    ],
  ])('accepts %s', (_, payload, expected) => {
    expect(readPresentationPayload(payload)).toMatchObject({
      ...expected,
      skillPresentationConsumed: false,
    });
  });
});

describe('applyPresentation', () => {
  it('replaces the recorded presentation unless the new id is lower', () => {
    const recorded = state(5);
    const after = (id: number) =>
      applyPresentation(recorded, accepted({ presentationId: id })).state.presentation;
    expect(after(3)).toBe(recorded.presentation);
    expect(after(5).presentationId).toBe(5);
    expect(after(6).presentationId).toBe(6);
  });

  it.each<[string, PresentationState, unknown, number | null, boolean]>([
    ['the first presentation', state(0), { presentationId: 1 }, null, false],
    ['a later presentation', state(0), { presentationId: 2 }, 2, false],
    ['the first with an invitation open', state(0, true), { presentationId: 1 }, 1, false],
    ['a skill detail', state(0, true), { presentationId: 1, skillDetailTarget: detail }, 1, true],
  ])('marks the survey cycle for %s', (_, before, payload, handled, back) => {
    const update = applyPresentation(before, accepted(payload));
    expect(update.surveyHandledUpTo).toBe(handled);
    expect(update.returnToIdentityList).toBe(back);
    expect(update.state.surveyInvitationOpen).toBe(back ? false : before.surveyInvitationOpen);
    expect(update.state.presentationCycle).toBe(1);
  });
});

describe('seedPresentation', () => {
  const shown = { windowVisible: true, documentVisible: true, hasFocus: true };

  it('records presentation 1 for a shown, focused window with nothing recorded', () => {
    const seeded = seedPresentation(state(0), shown);
    expect(seeded.presentation.presentationId).toBe(1);
    expect(seeded.presentationCycle).toBe(1);
    expect(seedPresentation(state(7, false, 3), shown).presentation.presentationId).toBe(7);
  });

  const conditions = ['windowVisible', 'documentVisible', 'hasFocus'] as const;
  it.each(conditions)('does nothing without %s', (key) => {
    const before = state(0);
    expect(seedPresentation(before, { ...shown, [key]: false })).toBe(before);
  });
});
