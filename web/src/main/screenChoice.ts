// Which screen the main window shows, from the conditions the shell already knows.

export type MainWindowPage = 'adoption' | 'tutorial' | 'home';

export interface ScreenConditions {
  welcomeIntroDue: boolean;
  moveInOverlayOpen: boolean;
  registrationEditorOpen: boolean;
  onboardingDue: boolean;
  // The onboarding was opened from the home's add-pet action.
  onboardingFromHome: boolean;
  skillTutorialWantsPage: boolean;
  onIdentityList: boolean;
}

export type ScreenChoice =
  | { screen: 'welcome' }
  | { screen: 'registration-editor' }
  | { screen: 'home'; page: MainWindowPage; homeContentEmpty: boolean };

export function chooseScreen(conditions: ScreenConditions): ScreenChoice {
  if (conditions.welcomeIntroDue && !conditions.moveInOverlayOpen) {
    return { screen: 'welcome' };
  }
  if (conditions.registrationEditorOpen) {
    return { screen: 'registration-editor' };
  }
  let page: MainWindowPage = 'home';
  if (conditions.onboardingDue) {
    page = 'adoption';
  } else if (conditions.skillTutorialWantsPage && conditions.onIdentityList) {
    page = 'tutorial';
  }
  return {
    screen: 'home',
    page,
    homeContentEmpty: conditions.onboardingDue && !conditions.onboardingFromHome,
  };
}
