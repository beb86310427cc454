// The main window: its copy of the settings, the start-up work only it does, and the choice
// between the welcome story, onboarding and the home.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import type { AuthError } from '../frame/api';
import {
  type AuthSessionHook,
  missingFirebaseConfigKeys,
  type SignInAttempt,
  useAuthSession,
} from '../frame/auth';
import { invoke } from '../frame/bridge';
import { useLocale } from '../frame/i18n';
import { localArea } from '../frame/storage';
import {
  type AdoptionCatalog,
  type AdoptionRecord,
  companionStatusOf,
  completeOnboardingIfEligible,
  createAdoptionOnce,
  fetchAdoptionCatalog,
  OnboardingFlow,
  type OnboardingPath,
  adoptCompanion,
  prepareCertificate,
  prepareMoveInRegistration,
  readCachedCatalog,
  refreshAccountCatalog,
  shouldShowOnboarding,
  shouldShowStartupIntro,
  syncCachedAdoptedIds,
  WelcomeStory,
} from '../onboarding';
import { type AccountPet, adoptedCompanionIds, fetchAccountPets } from './accountPets';
import { type AnalyticsSeam, NO_ANALYTICS } from './analytics';
import { createAskShortcutRelay } from './askShortcut';
import { createCompanionPresenceTracker, recordAliveDay } from './companionPresence';
import { createHeartbeatQueue } from './heartbeatQueue';
import HomePets, { type HomePet } from './HomePets';
import {
  applyPetMutation,
  type PetMutationResult,
  petMutationResultSchema,
  type ShellPetState,
} from './petMutation';
import { chooseScreen } from './screenChoice';
import { DEFAULT_SETTINGS_VIEW, type SettingsView } from './settingsView';
import { shellStartupWork } from './shellStartup';
import SignInRequiredDialog from './SignInRequiredDialog';
import { runStartupSteps, startupSteps } from './startupTasks';
import './mainShell.css';

// The path choice slides in over the frozen welcome for this long after "SAY HELLO!".
export const PATH_CHOICE_SLIDE_UP_MS = 1_600;
export const ADOPTED_PET_MISSING = 'Adopted pet is not available yet. Please try again.';

type AccountStatus = 'unknown' | 'has_companion' | 'no_companion';

// What the shell reaches outside the page; the real ones unless a test gives its own.
export interface MainShellServices {
  useSession(steps: Parameters<typeof useAuthSession>[0]): AuthSessionHook;
  loadAccountPets(uid: string): Promise<AccountPet[]>;
  loadCatalog(uid: string | null, locale: string): Promise<AdoptionCatalog>;
  analytics: AnalyticsSeam;
}

const REAL_SERVICES: MainShellServices = {
  useSession: useAuthSession,
  loadAccountPets: fetchAccountPets,
  loadCatalog: (uid, locale) =>
    uid === null
      ? fetchAdoptionCatalog(null, locale)
      : refreshAccountCatalog(uid, locale, {
          current: () => ({ uid, locale }),
          publish: () => undefined,
        }),
  analytics: NO_ANALYTICS,
};

const INITIAL_PET_STATE: ShellPetState = {
  view: DEFAULT_SETTINGS_VIEW,
  cache: null,
  wellness: {
    enabled: DEFAULT_SETTINGS_VIEW.wellnessEnabled,
    frequency: DEFAULT_SETTINGS_VIEW.wellnessFrequency,
  },
};

// The settings pets, then the account's pets the settings do not hold yet (an adopted pet is
// on the account before the move-in brings it into the settings).
function homePets(view: SettingsView, accountPets: readonly AccountPet[] | null): HomePet[] {
  const pets: HomePet[] = view.pets.map((pet) => ({ id: pet.id, name: pet.name }));
  const known = new Set(view.pets.map((pet) => pet.serverId ?? pet.id));
  for (const pet of accountPets ?? []) {
    if (!known.has(pet.serverId)) {
      known.add(pet.serverId);
      pets.push({ id: pet.serverId, name: pet.name ?? '' });
    }
  }
  return pets;
}

export default function MainShell({ services = REAL_SERVICES }: { services?: MainShellServices }) {
  const { LL, locale } = useLocale();
  const [petState, setPetState] = useState<ShellPetState>(INITIAL_PET_STATE);
  const [settingsLoaded, setSettingsLoaded] = useState(false);
  const [accountStatus, setAccountStatus] = useState<AccountStatus>('unknown');
  const [accountPets, setAccountPets] = useState<AccountPet[] | null>(null);
  const [catalog, setCatalog] = useState<AdoptionCatalog | null>(null);
  const [welcomeAcknowledged, setWelcomeAcknowledged] = useState(false);
  const [forcedStartupFlow, setForcedStartupFlow] = useState(false);
  const [slideUp, setSlideUp] = useState(false);
  const [resumeAction, setResumeAction] = useState<OnboardingPath | null>(null);
  const [signInPending, setSignInPending] = useState(false);
  const [certificateHold, setCertificateHold] = useState(false);
  const [adoptedPetId, setAdoptedPetId] = useState<string | null>(null);

  const queue = useMemo(() => createHeartbeatQueue(), []);
  const analytics = services.analytics;

  // Stable for the session hook, which reconfigures itself when these change.
  const beforeAnalyticsIdentityChange = useCallback(
    (uid: string | null) =>
      queue
        .run(async () => {
          await invoke('set_app_heartbeat_user_id', { userId: uid });
          await queue.drainWithinTask();
        })
        .catch((error: unknown) => {
          console.error('[analytics] failed to split heartbeat identity', error);
        }),
    [queue],
  );
  const session = services.useSession({ beforeAnalyticsIdentityChange });
  const uid = session.authSession?.uid ?? null;

  const latest = useRef({ uid, view: petState.view });
  latest.current = { uid, view: petState.view };

  const applyMutation = useCallback((result: PetMutationResult) => {
    setPetState((state) => applyPetMutation(state, result, latest.current.uid));
  }, []);

  const presenceRef = useRef<ReturnType<typeof createCompanionPresenceTracker> | null>(null);

  // Start-up work, in its fixed order, for the page's life.
  useEffect(() => {
    const presence = createCompanionPresenceTracker(analytics, Date.now);
    presenceRef.current = presence;
    const work = shellStartupWork({
      currentUid: () => latest.current.uid,
      applyChange: applyMutation,
      applyRead: (view) =>
        setPetState((state) => ({
          ...state,
          view,
          wellness: { enabled: view.wellnessEnabled, frequency: view.wellnessFrequency },
        })),
      markLoaded: () => setSettingsLoaded(true),
      queue,
      analytics,
      // The Ask availability relays are not mounted in this window yet, so the relay's own
      // default (unavailable) holds.
      askShortcut: createAskShortcutRelay({ analytics }),
      checkAliveDay: () =>
        recordAliveDay(latest.current.view, localArea, analytics, () => new Date()),
    });
    return runStartupSteps('main', startupSteps(work));
  }, [analytics, applyMutation, queue]);

  useEffect(() => {
    if (settingsLoaded) {
      presenceRef.current?.evaluate(petState.view);
    }
  }, [settingsLoaded, petState.view]);
  useEffect(() => {
    if (settingsLoaded) {
      recordAliveDay(latest.current.view, localArea, analytics, () => new Date());
    }
  }, [settingsLoaded, analytics]);

  // The main window's route, for the page's styles.
  useEffect(() => {
    document.body.dataset.appRoute = 'settings';
    return () => {
      delete document.body.dataset.appRoute;
    };
  }, []);

  // The account's pet list, read again whenever the account changes; the companion status
  // is unknown until it answers.
  const readAccountPets = useCallback(
    async (forUid: string): Promise<AccountPet[]> => {
      const pets = await services.loadAccountPets(forUid);
      if (latest.current.uid === forUid) {
        setAccountPets(pets);
        setAccountStatus(pets.length > 0 ? 'has_companion' : 'no_companion');
        syncCachedAdoptedIds(forUid, locale, adoptedCompanionIds(pets));
      }
      return pets;
    },
    [services, locale],
  );
  useEffect(() => {
    setAccountStatus('unknown');
    setAccountPets(null);
    setCatalog(null);
    if (!session.authReady || uid === null) {
      return;
    }
    setCatalog(readCachedCatalog(uid, locale));
    readAccountPets(uid).catch((error: unknown) => {
      console.error('[pets] failed to read the account pet list', error);
    });
    services.loadCatalog(uid, locale).then(
      (fresh) => {
        if (latest.current.uid === uid) {
          setCatalog(fresh);
        }
      },
      (error: unknown) => console.error('[adoption] login catalog refresh failed:', error),
    );
  }, [session.authReady, uid]);

  const view = petState.view;
  const companionStatus = companionStatusOf(session.authReady, uid !== null, accountStatus);
  const conditions = {
    isMainWindow: true,
    settingsLoaded,
    companionStatus,
    hasPet: view.pets.length > 0,
    onboardingEligible: view.onboardingEligible,
    welcomeAcknowledged,
    // Signing out lives in the settings sheet, which is not mounted yet.
    signedOutInPage: false,
    // The move-in overlay belongs to the pets flow, which is not mounted yet.
    moveInOverlayOpen: false,
    moveInOverlayDismissed: false,
    // The home's add-pet action belongs to the pets home screen, not mounted yet.
    pathChoiceFromHome: false,
    pathChoiceSignInPending: signInPending,
    resumeActionHeld: resumeAction !== null,
    certificateHold,
    forcedStartupFlow,
  };
  const choice = chooseScreen({
    welcomeIntroDue: shouldShowStartupIntro(conditions),
    moveInOverlayOpen: false,
    registrationEditorOpen: false,
    onboardingDue: shouldShowOnboarding(conditions),
    onboardingFromHome: false,
    skillTutorialWantsPage: false,
    onIdentityList: true,
  });

  const sayHello = () => {
    analytics.track('onboarding_start');
    setWelcomeAcknowledged(true);
    setForcedStartupFlow(true);
    setSlideUp(true);
  };
  useEffect(() => {
    if (!slideUp) {
      return undefined;
    }
    const timer = setTimeout(() => setSlideUp(false), PATH_CHOICE_SLIDE_UP_MS);
    return () => clearTimeout(timer);
  }, [slideUp]);

  const adoptOnce = useMemo(() => createAdoptionOnce((record) => adoptCompanion(record)), []);

  const completeOnboarding = () =>
    completeOnboardingIfEligible({
      eligible: () => latest.current.view.onboardingEligible,
      apply: (answer) => {
        const result = petMutationResultSchema.safeParse(answer);
        if (result.success) {
          applyMutation(result.data);
        } else {
          console.warn('[onboarding] unexpected completion answer', result.error);
        }
      },
    });

  const adopt = async (record: AdoptionRecord) => {
    const forUid = latest.current.uid;
    if (forUid === null) {
      throw new Error('Adoption needs a signed-in account');
    }
    const answer = await adoptOnce(forUid, record);
    const pets = await readAccountPets(forUid);
    if (!pets.some((pet) => pet.serverId === answer.petId)) {
      throw new Error(ADOPTED_PET_MISSING);
    }
    setAdoptedPetId(answer.petId);
    setForcedStartupFlow(false);
    setResumeAction(null);
    setSignInPending(false);
    setCertificateHold(false);
    // The move-in of the new pet belongs to the pets flow, which is not mounted yet.
    await completeOnboarding().catch(() => undefined);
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
  useEffect(() => {
    if (accountStatus !== 'unknown' && resumeAction === null) {
      setSignInPending(false);
    }
  }, [accountStatus, resumeAction]);
  const signIn = (attempt: SignInAttempt) => {
    analytics.track('sign_in_click', { ...attempt });
    void session.signInWithProvider(attempt);
  };
  const sessionRefused = (error: AuthError) => {
    session.invalidateAuthSessionForReauthentication();
    session.setAuthError(error.message);
    void session.signOutAccount();
  };

  let screen;
  if (choice.screen === 'welcome') {
    screen = <WelcomeStory onSayHello={sayHello} record={analytics.track} />;
  } else {
    const onboarding = choice.screen === 'home' && choice.page === 'adoption';
    const pets = homePets(view, accountPets);
    // A pet just adopted, else the settings' active pet, else the first pet, as the current
    // pet is chosen.
    const activePetId =
      [adoptedPetId, view.activePetId].find((id) => pets.some((pet) => pet.id === id)) ??
      pets[0]?.id ??
      '';
    screen = (
      <main
        className="settings-shell"
        data-locale={locale}
        data-homepage-shell="true"
        aria-labelledby="home-title"
      >
        <div className="main-window-pages" data-current-page={onboarding ? 'adoption' : 'home'}>
          <section
            className="main-window-page main-window-page--home"
            hidden={onboarding}
            inert={onboarding}
            aria-hidden={onboarding ? 'true' : undefined}
          >
            <header className="shell-header">
              <h1 id="home-title" className="shell-header__title">
                Corvelle
              </h1>
              {/* The general settings sheet is not built yet: the button records and opens
                  nothing until it is. */}
              <button
                type="button"
                className="shell-button shell-button--quiet"
                title={LL.app.shell.general()}
              >
                {LL.app.shell.general()}
              </button>
            </header>
            {!onboarding && (
              <HomePets
                pets={pets}
                activePetId={activePetId}
                loading={uid !== null && accountPets === null}
              />
            )}
          </section>
          {onboarding && (
            <section className="main-window-page main-window-page--adoption">
              <OnboardingFlow
                key={uid ?? 'anonymous'}
                initialStep="path_choice"
                analyticsEntry="onboarding"
                loadCompanions={() => services.loadCatalog(latest.current.uid, locale)}
                initialCatalog={uid === null ? null : catalog}
                hideDetailsWhileLoading
                ownedCompanionIds={adoptedCompanionIds(accountPets ?? [])}
                prepareCertificate={(input) => prepareCertificate(input)}
                prepareMoveInRegistration={(input) => prepareMoveInRegistration(input)}
                onChooseInvite={() => {
                  if (uid === null) {
                    askForAccount('invite');
                  } else {
                    console.warn('[onboarding] creating a pet from a registration is not built');
                  }
                }}
                onAdopt={adopt}
                onPathChoiceSignInRequired={askForAccount}
                onSessionRefused={sessionRefused}
                resumePathChoiceAction={resumeAction}
                onPathChoiceResumeConsumed={resumeConsumed}
                skipSignIn={uid !== null}
                onCertificateHoldChange={setCertificateHold}
                initialPathChoiceSlideUp={slideUp}
                record={analytics.track}
              />
            </section>
          )}
        </div>
      </main>
    );
  }

  return (
    <div className="main-shell">
      <div
        className="main-shell__drag-region"
        data-drag-region=""
        aria-hidden="true"
        onMouseDown={(event) => {
          if (event.button === 0) {
            invoke('plugin:window|start_dragging').catch(() => undefined);
          }
        }}
      />
      {screen}
      {signInPending && uid === null && choice.screen !== 'welcome' && (
        <SignInRequiredDialog
          entry="onboarding"
          missingConfigKeys={missingFirebaseConfigKeys()}
          authError={session.authError}
          onSignIn={signIn}
          onClose={forgetPendingPath}
        />
      )}
    </div>
  );
}
