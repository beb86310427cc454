import { describe, expect, it } from 'vitest';

import {
  chooseScreen,
  type MainWindowPage,
  type ScreenChoice,
  type ScreenConditions,
} from './screenChoice';

const none: ScreenConditions = {
  welcomeIntroDue: false,
  moveInOverlayOpen: false,
  registrationEditorOpen: false,
  onboardingDue: false,
  onboardingFromHome: false,
  skillTutorialWantsPage: false,
  onIdentityList: true,
};

const home = (page: MainWindowPage, homeContentEmpty: boolean): ScreenChoice => ({
  screen: 'home',
  page,
  homeContentEmpty,
});

describe('chooseScreen', () => {
  it.each<[string, Partial<ScreenConditions>, ScreenChoice]>([
    ['nothing pending', {}, home('home', false)],
    [
      'the welcome intro',
      { welcomeIntroDue: true, onboardingDue: true, registrationEditorOpen: true },
      { screen: 'welcome' },
    ],
    [
      'the welcome intro under a move-in',
      { welcomeIntroDue: true, moveInOverlayOpen: true },
      home('home', false),
    ],
    [
      'a registration editor',
      { registrationEditorOpen: true, onboardingDue: true },
      { screen: 'registration-editor' },
    ],
    ['onboarding at start-up', { onboardingDue: true }, home('adoption', true)],
    [
      'onboarding from the add-pet action',
      { onboardingDue: true, onboardingFromHome: true },
      home('adoption', false),
    ],
    [
      'onboarding over a tutorial',
      { onboardingDue: true, skillTutorialWantsPage: true },
      home('adoption', true),
    ],
    ['a tutorial on the identity list', { skillTutorialWantsPage: true }, home('tutorial', false)],
    [
      'a tutorial away from the list',
      { skillTutorialWantsPage: true, onIdentityList: false },
      home('home', false),
    ],
  ])('%s', (_, conditions, expected) => {
    expect(chooseScreen({ ...none, ...conditions })).toEqual(expected);
  });
});
