// Onboarding: the welcome story, the flow's screens and the rules and calls behind them.
export { default as OnboardingFlow, type OnboardingFlowProps } from './OnboardingFlow';
export { default as WelcomeStory, type WelcomeStoryProps } from './WelcomeStory';
export type { CreationInput } from './MoveInRegistrationForm';
export { type RecordEvent, recordNothing } from './analytics';
export {
  type AdoptionCatalog,
  builtInCatalog,
  type CatalogSource,
  type Companion,
  companionArtworkUrl,
  companionsBaseline,
} from './catalog';
export { readCachedCatalog, syncCachedAdoptedIds, writeCachedCatalog } from './catalogCache';
export { refreshAccountCatalog } from './accountCatalog';
export { type Adopt, createAdoptionOnce } from './adoptionAnswers';
export { completeOnboardingIfEligible, signOutAfterCompletion } from './completion';
export { InvalidAnswerError, type OnboardingEntry, onboardingFailureFields } from './failureFields';
export { createFirstHomeView, type FirstHomeView, type FirstViewSource } from './firstHomeView';
export type { OnboardingPath, OnboardingStep } from './flowMachine';
export {
  adoptCompanion,
  type AdoptionRecord,
  completeOnboarding,
  fetchAdoptionCatalog,
  prepareCertificate,
  prepareMoveInRegistration,
} from './requests';
export {
  type CompanionStatus,
  companionStatusOf,
  type OnboardingConditions,
  shouldShowOnboarding,
  shouldShowStartupIntro,
} from './visibility';
