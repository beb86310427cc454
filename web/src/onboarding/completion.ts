// Ending onboarding in the settings: `complete_onboarding` clears the first-run mark.
import { completeOnboarding, type PetMutationResult } from './requests';

export interface CompletionSteps {
  // The settings' `onboardingEligible` as the shell last saw it.
  eligible(): boolean;
  apply(result: PetMutationResult): void;
}

// After an adoption's move-in started, or a registered pet was set up, from the automatic
// onboarding. A failure leaves the mark for the next completion point; it is passed on for the
// pet-creation flow to handle.
export async function completeOnboardingIfEligible(steps: CompletionSteps): Promise<void> {
  if (!steps.eligible()) {
    return;
  }
  try {
    steps.apply(await completeOnboarding());
  } catch (error) {
    console.warn('[onboarding] failed to persist completion', error);
    throw error;
  }
}

// Signing out: the flag first, completion when still eligible, then the sign-out in any case.
export async function signOutAfterCompletion(
  steps: CompletionSteps & { setSigningOut(): void; signOutAccount(): Promise<void> },
): Promise<void> {
  steps.setSigningOut();
  if (steps.eligible()) {
    try {
      steps.apply(await completeOnboarding());
    } catch (error) {
      console.warn('[onboarding] failed to persist completion before sign-out', error);
    }
  }
  await steps.signOutAccount();
}
