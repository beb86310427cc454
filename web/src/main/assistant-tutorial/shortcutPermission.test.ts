// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { featureKeys } from '../../frame/storage';
import { readPermissionHistory } from './permissionHistory';
import { type DailyPromptFacts, dailyPromptDue, runPermissionStep } from './shortcutPermission';

const FACTS: DailyPromptFacts = {
  automaticPromptsAllowed: true,
  promptOpen: false,
  activePetId: 'kuro',
  switchedPetsWhileSignedIn: false,
  tutorialShown: null,
  windowVisibleAndFocused: true,
  granted: false,
};
const RECORDED = { tutorialPetId: 'mochi', switchPromptShown: false, viewCount: 1 };
const EMPTY = { tutorialPetId: null, switchPromptShown: false, viewCount: 0 };

beforeEach(() => {
  window.localStorage.clear();
});

describe('the permission history', () => {
  it.each([
    ['nothing stored', null],
    ['text that is not JSON', '{'],
    ['a record of another shape', '{"tutorialPetId":3}'],
  ])('reads %s as empty', (_name, stored) => {
    if (stored !== null) {
      window.localStorage.setItem(featureKeys.doubleShiftPermission, stored);
    }
    expect(readPermissionHistory()).toEqual(EMPTY);
  });

  it('counts a missing view count as 0', () => {
    window.localStorage.setItem(
      featureKeys.doubleShiftPermission,
      '{"tutorialPetId":"mochi","switchPromptShown":true}',
    );
    expect(readPermissionHistory()).toEqual({ ...RECORDED, switchPromptShown: true, viewCount: 0 });
  });
});

describe('the step before a tutorial', () => {
  const deps = (granted: boolean | Error) => ({
    check: vi.fn(async () => {
      if (granted instanceof Error) {
        throw granted;
      }
      return granted;
    }),
    track: vi.fn(),
  });

  it.each<[string, boolean | Error, boolean]>([
    ['granted: passes without the prompt', true, false],
    ['missing: opens the prompt', false, true],
    ['unreadable: counts as missing', new Error('no bridge'), true],
  ])('the first tutorial with the permission %s', async (_name, granted, prompts) => {
    const openPrompt = vi.fn(async () => true);
    expect(await runPermissionStep(deps(granted), 'mochi', openPrompt)).toBe(true);
    expect(openPrompt).toHaveBeenCalledTimes(prompts ? 1 : 0);
    expect(readPermissionHistory().tutorialPetId).toBe('mochi');
  });

  it('passes later tutorials without a prompt, and the prompt answer decides the first', async () => {
    const declined = vi.fn(async () => false);
    expect(await runPermissionStep(deps(false), 'mochi', declined)).toBe(false);
    const openPrompt = vi.fn(async () => true);
    expect(await runPermissionStep(deps(false), 'kuro', openPrompt)).toBe(true);
    expect(openPrompt).not.toHaveBeenCalled();
    expect(readPermissionHistory().tutorialPetId).toBe('mochi');
  });
});

describe('the daily prompt', () => {
  it.each<[string, typeof RECORDED | typeof EMPTY, Partial<DailyPromptFacts>, boolean]>([
    ['another pet than the tutorial pet', RECORDED, {}, true],
    ['the tutorial pet itself', RECORDED, { activePetId: 'mochi' }, false],
    ['shown once already', { ...RECORDED, switchPromptShown: true }, {}, false],
    ['a prompt already open', RECORDED, { promptOpen: true }, false],
    ['the window not focused', RECORDED, { windowVisibleAndFocused: false }, false],
    ['the permission granted', RECORDED, { granted: true }, false],
    ['automatic prompts held back', RECORDED, { automaticPromptsAllowed: false }, false],
    ['no tutorial pet and no switch', EMPTY, {}, false],
    ['a switch while signed in after the tutorial was shown', EMPTY, { switchedPetsWhileSignedIn: true, tutorialShown: true }, true],
    ['a switch while signed in before the tutorial was shown', EMPTY, { switchedPetsWhileSignedIn: true, tutorialShown: false }, false],
  ])('%s', (_name, history, facts, due) => {
    expect(dailyPromptDue(history, { ...FACTS, ...facts })).toBe(due);
  });
});
