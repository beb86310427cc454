// When the main window shows the welcome story and when it shows onboarding.

// "unknown" until known, null while nobody is signed in.
export type CompanionStatus = 'unknown' | 'has_companion' | 'no_companion' | null;

// The session not ready reads as "unknown"; signed out as null; otherwise the account's status.
export function companionStatusOf(
  sessionReady: boolean,
  signedIn: boolean,
  accountStatus: 'unknown' | 'has_companion' | 'no_companion',
): CompanionStatus {
  if (!sessionReady) {
    return 'unknown';
  }
  return signedIn ? accountStatus : null;
}

export interface OnboardingConditions {
  isMainWindow: boolean;
  settingsLoaded: boolean;
  companionStatus: CompanionStatus;
  // The settings view holds at least one pet.
  hasPet: boolean;
  onboardingEligible: boolean;
  welcomeAcknowledged: boolean;
  signedOutInPage: boolean;
  moveInOverlayOpen: boolean;
  moveInOverlayDismissed: boolean;
  pathChoiceFromHome: boolean;
  pathChoiceSignInPending: boolean;
  resumeActionHeld: boolean;
  certificateHold: boolean;
  forcedStartupFlow: boolean;
}

function isOpen(c: OnboardingConditions): boolean {
  return c.companionStatus === null || c.companionStatus === 'no_companion';
}

function withoutCompanion(c: OnboardingConditions): boolean {
  return c.companionStatus === 'no_companion' || !c.hasPet;
}

function firstRun(c: OnboardingConditions): boolean {
  if (!isOpen(c)) {
    return false;
  }
  return c.companionStatus === 'no_companion' || (c.onboardingEligible && !c.hasPet);
}

export function shouldShowStartupIntro(c: OnboardingConditions): boolean {
  return (
    c.isMainWindow &&
    !c.moveInOverlayOpen &&
    c.settingsLoaded &&
    isOpen(c) &&
    withoutCompanion(c) &&
    !c.welcomeAcknowledged &&
    !c.signedOutInPage
  );
}

export function shouldShowOnboarding(c: OnboardingConditions): boolean {
  if (!c.isMainWindow || (c.moveInOverlayOpen && !c.moveInOverlayDismissed)) {
    return false;
  }
  const requested = c.pathChoiceFromHome || c.pathChoiceSignInPending || c.resumeActionHeld;
  const automatic =
    !c.signedOutInPage &&
    ((c.forcedStartupFlow && isOpen(c)) ||
      (c.settingsLoaded && isOpen(c) && withoutCompanion(c) && firstRun(c)));
  return requested || c.certificateHold || automatic;
}
