// The way into a pet from the main window: the welcome's "SAY HELLO!", the path choice (first
// run or from the home), a sign-in asked for on the way, adoption and registration, and the
// completion of onboarding they lead to.
import {
  type Dispatch,
  type SetStateAction,
  useCallback,
  useEffect,
  useMemo,
  useState,
} from 'react';

import {
  type AdoptionRecord,
  adoptCompanion,
  completeOnboardingIfEligible,
  createAdoptionOnce,
  createFirstHomeView,
  type CreationInput,
  type OnboardingEntry,
  type OnboardingPath,
  signOutAfterCompletion,
} from '../../onboarding';
import type { AnalyticsSeam } from '../analytics';
import { INITIAL_NAVIGATION, type Navigation } from '../navigation';
import { type PetMutationResult, petMutationResultSchema } from '../petMutation';
import type { PetsFlow } from '../petsFlow';
import type { ShellLatestRef } from '../shellLatest';
import type { AccountPetsState } from '../useAccountPets';

// The path choice slides in over the frozen welcome for this long after "SAY HELLO!".
export const PATH_CHOICE_SLIDE_UP_MS = 1_600;
export const ADOPTED_PET_MISSING = 'Adopted pet is not available yet. Please try again.';
export const SIGN_IN_TO_ADD_PET = 'Sign in to add your pet.';

export interface ShellOnboardingDeps {
  latest: ShellLatestRef;
  account: AccountPetsState;
  petsFlow: PetsFlow;
  analytics: AnalyticsSeam;
  applyMutation(result: PetMutationResult): void;
  setNavigation: Dispatch<SetStateAction<Navigation>>;
  signOutAccount(): Promise<void>;
}

export function useShellOnboarding(deps: ShellOnboardingDeps) {
  const { latest, account, petsFlow, analytics, applyMutation, setNavigation } = deps;
  const [welcomeAcknowledged, setWelcomeAcknowledged] = useState(false);
  const [forcedStartupFlow, setForcedStartupFlow] = useState(false);
  const [slideUp, setSlideUp] = useState(false);
  const [pathChoiceFromHome, setPathChoiceFromHome] = useState(false);
  const [resumeAction, setResumeAction] = useState<OnboardingPath | null>(null);
  const [signInPending, setSignInPending] = useState(false);
  const [pendingCreation, setPendingCreation] = useState<CreationInput | null>(null);
  const [certificateHold, setCertificateHold] = useState(false);
  const [signingOut, setSigningOut] = useState(false);
  const [adoptedPetId, setAdoptedPetId] = useState<string | null>(null);
  const firstHomeView = useMemo(() => createFirstHomeView(), []);
  // Stable, for the follow-ups below.
  const endSlideUp = useCallback(() => setSlideUp(false), []);
  const dropSignInPending = useCallback(() => setSignInPending(false), []);
  const dropPendingCreation = useCallback(() => setPendingCreation(null), []);

  const sayHello = () => {
    analytics.track('onboarding_start');
    setWelcomeAcknowledged(true);
    setForcedStartupFlow(true);
    setSlideUp(true);
  };

  const adoptOnce = useMemo(() => createAdoptionOnce((record) => adoptCompanion(record)), []);

  const applyCompletion = (answer: unknown) => {
    const result = petMutationResultSchema.safeParse(answer);
    if (result.success) {
      applyMutation(result.data);
    } else {
      console.warn('[onboarding] unexpected completion answer', result.error);
    }
  };
  const completeOnboarding = () =>
    completeOnboardingIfEligible({
      eligible: () => latest.current.view.onboardingEligible,
      apply: applyCompletion,
    });

  const entry: OnboardingEntry = pathChoiceFromHome ? 'homepage' : 'onboarding';

  const closeFlow = () => {
    setForcedStartupFlow(false);
    setPathChoiceFromHome(false);
    setResumeAction(null);
    setSignInPending(false);
    setCertificateHold(false);
  };

  const adopt = async (record: AdoptionRecord) => {
    const forUid = latest.current.uid;
    if (forUid === null) {
      throw new Error(SIGN_IN_TO_ADD_PET);
    }
    const answer = await adoptOnce(forUid, record);
    const pets = await account.reread(forUid);
    if (!pets.some((pet) => pet.serverId === answer.petId)) {
      throw new Error(ADOPTED_PET_MISSING);
    }
    const adoptedEntry = entry;
    setAdoptedPetId(answer.petId);
    closeFlow();
    setNavigation(INITIAL_NAVIGATION);
    petsFlow.startMoveIn(answer.petId);
    if (adoptedEntry === 'onboarding') {
      await completeOnboarding().catch(() => undefined);
    }
  };

  const createFromRegistration = async (input: CreationInput, forEntry = entry) => {
    await petsFlow.createFromRegistration(input, forEntry);
    closeFlow();
    if (forEntry === 'onboarding') {
      await completeOnboarding();
    }
  };
  const chooseInvite = async (input: CreationInput) => {
    if (latest.current.uid === null) {
      setPendingCreation(input);
      throw new Error(SIGN_IN_TO_ADD_PET);
    }
    await createFromRegistration(input);
  };

  const askForAccount = (path: OnboardingPath) => {
    setResumeAction(path);
    setSignInPending(true);
  };
  const forgetPendingPath = () => {
    setResumeAction(null);
    setSignInPending(false);
  };
  // The resumed path stays on screen while the new account's companion status is read; the
  // pending mark is dropped once the status is known and the path was taken.
  const resumeConsumed = () => setResumeAction(null);

  const signOut = () =>
    signOutAfterCompletion({
      eligible: () => latest.current.view.onboardingEligible,
      apply: applyCompletion,
      setSigningOut: () => setSigningOut(true),
      signOutAccount: deps.signOutAccount,
    });

  const openAddPet = () => {
    analytics.track('pet_add_start');
    setPathChoiceFromHome(true);
  };

  return {
    welcomeAcknowledged,
    forcedStartupFlow,
    slideUp,
    pathChoiceFromHome,
    resumeAction,
    signInPending,
    pendingCreation,
    certificateHold,
    signingOut,
    adoptedPetId,
    entry,
    firstHomeView,
    setCertificateHold,
    dropPendingCreation,
    sayHello,
    closeFlow,
    adopt,
    createFromRegistration,
    chooseInvite,
    askForAccount,
    forgetPendingPath,
    resumeConsumed,
    signOut,
    openAddPet,
    endSlideUp,
    dropSignInPending,
  };
}

export type ShellOnboarding = ReturnType<typeof useShellOnboarding>;

export interface OnboardingFollowUpInputs {
  uid: string | null;
  accountStatus: AccountPetsState['status'];
  // The home's pet list is what the window shows now.
  homeListShown: boolean;
  analytics: AnalyticsSeam;
}

// What the onboarding does after a render: the first home view's analytics, the slide-up's end,
// a registration handed over while signed out, and the sign-in mark's end. Apart from the hook
// above so that the shell keeps these effects after the assistant tutorial's.
export function useOnboardingFollowUps(
  onboarding: ShellOnboarding,
  inputs: OnboardingFollowUpInputs,
): void {
  const { uid, accountStatus, homeListShown, analytics } = inputs;
  const { firstHomeView, slideUp, pendingCreation, resumeAction } = onboarding;
  const { endSlideUp, dropPendingCreation, dropSignInPending } = onboarding;
  // "homepage_first_view": the first home list an account sees after the onboarding path.
  useEffect(() => {
    if (homeListShown && uid !== null && accountStatus !== 'unknown') {
      const source = firstHomeView.takeSource(uid);
      if (source !== null) {
        analytics.track('homepage_first_view', { source });
      }
    }
  }, [homeListShown, uid, accountStatus, firstHomeView, analytics]);

  useEffect(() => {
    if (!slideUp) {
      return undefined;
    }
    const timer = setTimeout(endSlideUp, PATH_CHOICE_SLIDE_UP_MS);
    return () => clearTimeout(timer);
  }, [slideUp, endSlideUp]);

  // A registration handed over while signed out goes on once an account is there.
  useEffect(() => {
    if (uid !== null && pendingCreation !== null) {
      const input = pendingCreation;
      dropPendingCreation();
      onboarding.createFromRegistration(input).catch((error: unknown) => {
        console.error('[onboarding] failed to add the registered pet', error);
      });
    }
  }, [uid, pendingCreation]);

  useEffect(() => {
    if (accountStatus !== 'unknown' && resumeAction === null) {
      dropSignInPending();
    }
  }, [accountStatus, resumeAction, dropSignInPending]);
}
