import { describe, expect, it } from 'vitest';

import {
  companionStatusOf,
  type OnboardingConditions,
  shouldShowOnboarding,
  shouldShowStartupIntro,
} from './visibility';

const base: OnboardingConditions = {
  isMainWindow: true,
  settingsLoaded: true,
  companionStatus: null,
  hasPet: false,
  onboardingEligible: true,
  welcomeAcknowledged: false,
  signedOutInPage: false,
  moveInOverlayOpen: false,
  moveInOverlayDismissed: false,
  pathChoiceFromHome: false,
  pathChoiceSignInPending: false,
  resumeActionHeld: false,
  certificateHold: false,
  forcedStartupFlow: false,
};

describe('companion status', () => {
  it.each([
    [false, true, 'has_companion', 'unknown'],
    [true, false, 'has_companion', null],
    [true, true, 'no_companion', 'no_companion'],
  ] as const)('ready %s, signed in %s, account %s -> %s', (ready, signedIn, account, status) => {
    expect(companionStatusOf(ready, signedIn, account)).toBe(status);
  });
});

describe('welcome and onboarding', () => {
  it.each<[string, Partial<OnboardingConditions>, boolean, boolean]>([
    ['first start signed out, eligible, no pet', {}, true, true],
    ['signed out, not eligible, no pet: welcome only', { onboardingEligible: false }, true, false],
    ['after SAY HELLO!, the forced flow', { welcomeAcknowledged: true, onboardingEligible: false, forcedStartupFlow: true }, false, true],
    ['account list still loading', { companionStatus: 'unknown', hasPet: true }, false, false],
    ['account list still loading, forced flow', { companionStatus: 'unknown', forcedStartupFlow: true }, false, false],
    ['signed in without a companion', { companionStatus: 'no_companion', hasPet: true, onboardingEligible: false }, true, true],
    ['signed in with a companion', { companionStatus: 'has_companion', hasPet: true }, false, false],
    ['signed out in this page', { signedOutInPage: true }, false, false],
    ['signed out in this page, certificate hold', { signedOutInPage: true, certificateHold: true }, false, true],
    ['signed out with a pet in the settings', { hasPet: true }, false, false],
    ['settings not loaded', { settingsLoaded: false }, false, false],
    ['opened from the home', { companionStatus: 'has_companion', hasPet: true, pathChoiceFromHome: true }, false, true],
    ['sign-in pending for a path', { companionStatus: 'has_companion', pathChoiceSignInPending: true }, false, true],
    ['resume held', { companionStatus: 'has_companion', resumeActionHeld: true }, false, true],
    ['move-in overlay open', { moveInOverlayOpen: true }, false, false],
    ['move-in overlay open but dismissed', { moveInOverlayOpen: true, moveInOverlayDismissed: true }, false, true],
    ['another window', { isMainWindow: false, pathChoiceFromHome: true }, false, false],
  ])('%s', (_, change, intro, onboarding) => {
    const conditions = { ...base, ...change };
    expect(shouldShowStartupIntro(conditions)).toBe(intro);
    expect(shouldShowOnboarding(conditions)).toBe(onboarding);
  });
});
