// The main window: its copy of the settings, the start-up work only it does, and the choice
// between the welcome story, onboarding, the home and the sheets over it.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';

import { clearReportCache } from '../ask/files/reportCache';
import type { AuthError } from '../frame/api';
import {
  type AuthSessionHook,
  missingFirebaseConfigKeys,
  type SignInAttempt,
  useAuthSession,
} from '../frame/auth';
import {
  installConnectorAttemptListener,
  mainWindowAnalytics,
  windowAnalyticsRelays,
} from '../frame/analytics';
import { useAppRoute } from '../frame/bootstrap/appRoute';
import { usePetRendererParentDiagnostic } from '../frame/bootstrap/petRendererDiagnostics';
import { invoke, ListenerScope } from '../frame/bridge';
import { petAssetStartupWork, reconcilePetAssetPaths } from '../pet-assets';
import {
  type PetGenerationSweep,
  type SweepDeps,
  startPetGenerationSweep,
} from '../pet-assets/generation';
import { type PetRequestSender, sendPetRequest } from '../pet-assets/reference';
import { type MainResourceConfig, startMainResourceConfig } from '../pet-assets/resource-config';
import { useLocale } from '../frame/i18n';
import { localArea } from '../frame/storage';
import {
  type AdoptionCatalog,
  type AdoptionRecord,
  companionStatusOf,
  completeOnboardingIfEligible,
  createAdoptionOnce,
  createFirstHomeView,
  type CreationInput,
  fetchAdoptionCatalog,
  OnboardingFlow,
  type OnboardingEntry,
  type OnboardingPath,
  adoptCompanion,
  prepareCertificate,
  prepareMoveInRegistration,
  refreshAccountCatalog,
  shouldShowOnboarding,
  shouldShowStartupIntro,
  signOutAfterCompletion,
  WelcomeStory,
} from '../onboarding';
import { type AccountPet, adoptedCompanionIds, fetchAccountPets } from './accountPets';
import AssistantTutorialPrelude from './assistant-tutorial/AssistantTutorialPrelude';
import { preludeServices } from './assistant-tutorial/preludeServices';
import { runIsActive } from './assistant-tutorial/runWatch';
import {
  preludePetOf,
  preludePetsOf,
  tutorialStartContext,
} from './assistant-tutorial/preludeFacts';
import { useAssistantTutorialPrelude } from './assistant-tutorial/useAssistantTutorialPrelude';
import type { AnalyticsSeam } from './analytics';
import { closeAskWindow } from '../ask/window/askClose';
import { createAskShortcutRelay } from './askShortcut';
import { type AskGate, createAskGate } from './ask-gate/askGate';
import { publishGateSnapshot, startAskRelays } from './ask-gate/askRelays';
import { backEndGateRequests } from './ask-gate/gateRequests';
import { createCompanionPresenceTracker, recordAliveDay } from './companionPresence';
import { createHeartbeatQueue, type HeartbeatDrain } from './heartbeatQueue';
import { pageHeartbeatDrainer } from '../heartbeat/pageHeartbeat';
import { awaitingDisplayMedia } from './home/homeCards';
import HomePets, { type HomePet, homePets } from './home/HomePets';
import MainWindowPages from './MainWindowPages';
import MoveInOverlay from './MoveInOverlay';
import {
  closeSheet,
  INITIAL_NAVIGATION,
  type Navigation,
  openGeneralSettings,
  openWellness,
} from './navigation';
import { openExternalLink } from '../frame/bridge/openExternalLink';
import { createPetCommands } from './pet-page/petCommands';
import PetPage from './pet-page/PetPage';
import { needsRegistration, petPageModel } from './pet-page/petPageModel';
import { usePetPageServices } from './pet-page/usePetPageServices';
import RegistrationEditor from './registration-editor/RegistrationEditor';
import { accountHydrationKey, startPetCacheHydration } from './petCacheHydration';
import {
  applyPetMutation,
  type PetMutationResult,
  petMutationResultSchema,
  type ShellPetState,
  withAccountPets,
} from './petMutation';
import type { PetsFlow } from './petsFlow';
import { createAccountCache } from './pets/accountCache';
import { followCacheActivity } from './pets/cacheActivity';
import { releaseLeftoverMoveInHold } from './pets/moveInHold';
import {
  type MoveInPresentation,
  moveInOverlayOpen,
  moveInRecoveryOpen,
} from './pets/moveInPresentation';
import { type Invoke, switchActiveUserPet } from './pets/nativePets';
import { createPetsFlow, type PetsFlowHooks } from './pets/createPetsFlow';
import { startAccountGenerationSweep } from './pets/generationSweep';
import { chooseScreen } from './screenChoice';
import { createSettingsControls } from './settingsControls';
import { activePetProfile, currentPet, DEFAULT_SETTINGS_VIEW } from './settingsView';
import type { ShellSheetProps, ShellSheets } from './sheets';
import { shellStartupWork } from './shellStartup';
import ShellHeader from './ShellHeader';
import SignInRequiredDialog from './SignInRequiredDialog';
import { runStartupSteps, startupSteps } from './startupTasks';
import { startWellnessConfigFollower } from '../wellness/config';
import { useAccountPets } from './useAccountPets';
import { usePetBootstrapWatch } from './usePetBootstrapWatch';
import { useSessionFeed } from './useSessionFeed';
import AccountDeletionDialogs, { type DeletionDialog } from '../settings/AccountDeletionDialogs';
import { gmailConnected } from '../settings/gmailConnector';
import { settingsLinks } from '../settings/links';
import SettingsSheet from '../settings/SettingsSheet';
import WellnessSheet from '../settings/WellnessSheet';
import {
  isInterfaceBusy,
  type SurveyInvitationHandle,
  SurveyInvitationDialog,
  useSurveyInvitation,
} from '../surveys';
import { remindersEnabled, setSurveyFlag, useReminderPractice, useReminderSync } from '../reminders';
import { claimAccountDeletionSurvey, confirmAccountDeletion } from '../frame/auth/accountDeletion';
import { UpdatePromptDialog, useUpdateController } from '../updates';
import { pageScreensaverMirror } from '../wellness/stateMirror';
import { readSkillUseReport, SKILL_USED_EVENT } from './skills/skillUseEvents';
import SkillTutorialPage from './skills/SkillTutorialPage';
import { type HandoffTarget, useSkillTutorialHandoff } from './skills/useSkillTutorialHandoff';
import './mainShell.css';

// The path choice slides in over the frozen welcome for this long after "SAY HELLO!".
export const PATH_CHOICE_SLIDE_UP_MS = 1_600;
export const ADOPTED_PET_MISSING = 'Adopted pet is not available yet. Please try again.';
export const SIGN_IN_TO_ADD_PET = 'Sign in to add your pet.';

// What the shell reaches outside the page; the real ones unless a test gives its own.
export interface MainShellServices {
  useSession(steps: Parameters<typeof useAuthSession>[0]): AuthSessionHook;
  loadAccountPets(uid: string): Promise<AccountPet[]>;
  loadCatalog(uid: string | null, locale: string): Promise<AdoptionCatalog>;
  analytics: AnalyticsSeam;
  petsFlow(hooks: PetsFlowHooks): PetsFlow;
  // The back end's pet routes, for the account cache and the generation sweep.
  sendPetRequest: PetRequestSender;
  startGenerationSweep(deps: SweepDeps): PetGenerationSweep;
  sheets: ShellSheets;
  // The usage heartbeat's drain; none when not given.
  heartbeatDrain?: HeartbeatDrain;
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
  analytics: mainWindowAnalytics,
  petsFlow: (hooks) => createPetsFlow(hooks),
  sendPetRequest,
  startGenerationSweep: startPetGenerationSweep,
  sheets: { settings: SettingsSheet, wellness: WellnessSheet },
  heartbeatDrain: (forced) => pageHeartbeatDrainer.drain(forced),
};

const INITIAL_PET_STATE: ShellPetState = {
  view: DEFAULT_SETTINGS_VIEW,
  cache: null,
  wellness: {
    enabled: DEFAULT_SETTINGS_VIEW.wellnessEnabled,
    frequency: DEFAULT_SETTINGS_VIEW.wellnessFrequency,
  },
};


export default function MainShell(props: { services?: Partial<MainShellServices> }) {
  // Fixed for the page's life; a test gives its own at mount.
  const [services] = useState<MainShellServices>(() => ({ ...REAL_SERVICES, ...props.services }));
  const { locale } = useLocale();
  const [petState, setPetState] = useState<ShellPetState>(INITIAL_PET_STATE);
  const [settingsLoaded, setSettingsLoaded] = useState(false);
  const [navigation, setNavigation] = useState<Navigation>(INITIAL_NAVIGATION);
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
  // Each pet's latest image publication, for the addresses of its cached pictures.
  const [imageRevisions, setImageRevisions] = useState<ReadonlyMap<string, number>>(new Map());
  const [launchAtStartupPending, setLaunchAtStartupPending] = useState(false);
  const [wellnessSavePending, setWellnessSavePending] = useState(false);
  const [presentationCycle, setPresentationCycle] = useState(0);
  const [deletionDialog, setDeletionDialog] = useState<DeletionDialog>(null);
  const [moveIn, setMoveIn] = useState<MoveInPresentation | null>(null);
  // The pet whose page is open, whether its basic info has unsaved edits, and the pet whose
  // registration is being finished.
  const [selectedPetId, setSelectedPetId] = useState<string | null>(null);
  const [basicInfoDirty, setBasicInfoDirty] = useState(false);
  const [editorPetId, setEditorPetId] = useState<string | null>(null);
  const [generationConfirmationOpen, setGenerationConfirmationOpen] = useState(false);
  const surveyRef = useRef<SurveyInvitationHandle | null>(null);

  const screensaverMirror = pageScreensaverMirror();
  const overlayShowing = useSyncExternalStore(
    (listener) => screensaverMirror.subscribe(listener),
    () => screensaverMirror.current().isShowing,
  );
  const heartbeatDrain = services.heartbeatDrain;
  const queue = useMemo(() => createHeartbeatQueue(heartbeatDrain), [heartbeatDrain]);
  const firstHomeView = useMemo(() => createFirstHomeView(), []);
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
  // The Ask window goes first, then the reports it prefetched for the account. As in the account
  // clean-up, a failure (no cache ever made among them) is ignored.
  const beforeSignOut = useCallback(async () => {
    await closeAskWindow({ swallowErrors: true });
    await clearReportCache().catch(() => undefined);
  }, []);
  const askGateRef = useRef<AskGate | null>(null);
  const [askAvailable, setAskAvailable] = useState(false);
  // One gate for the window's life, made when the start-up work first mounts its relays.
  const askGate = useCallback(() => {
    askGateRef.current ??= createAskGate({
      requests: backEndGateRequests,
      publish: (snapshot) => {
        publishGateSnapshot(snapshot);
        setAskAvailable(snapshot.available);
      },
    });
    return askGateRef.current;
  }, []);
  const session = services.useSession({ beforeAnalyticsIdentityChange, beforeSignOut });
  const uid = session.authSession?.uid ?? null;
  // Reminders sync under the signed-in account's uid, the key of this window's other
  // per-account state; a build without reminders hands the coordinator no account. Nothing is
  // activated before the session is known, so a restored sign-in is not signed out first.
  const reminderSync = useReminderSync(remindersEnabled() ? uid : null, session.authReady, {
    track: analytics.track,
  });
  const reminderSyncRef = useRef(reminderSync);
  reminderSyncRef.current = reminderSync;
  const refreshReminders = useCallback(() => {
    reminderSyncRef.current.refresh().catch((error: unknown) => {
      console.warn('[reminders] failed to refresh local state before sync', error);
    });
  }, []);
  const reminderPractice = useReminderPractice(
    remindersEnabled() ? uid : null,
    reminderSync.state,
    refreshReminders,
  );

  const latest = useRef({
    uid,
    view: petState.view,
    cache: petState.cache,
    wellness: petState.wellness,
    askAvailable,
  });
  latest.current = {
    uid,
    view: petState.view,
    cache: petState.cache,
    wellness: petState.wellness,
    askAvailable,
  };
  // The skills page over the home, and the hand-over its buttons start.
  const [skillPageOpen, setSkillPageOpen] = useState(false);
  // Another account (or none) starts from the home again.
  useEffect(() => setSkillPageOpen(false), [uid]);
  const handoffTarget = useCallback((): HandoffTarget | null => {
    const pet = activePetProfile(latest.current.view);
    return pet === null ? null : { accountId: latest.current.uid, petId: pet.serverId ?? pet.id };
  }, []);
  const skillHandoff = useSkillTutorialHandoff(handoffTarget, analytics.track);

  // The session as last rendered, for the start-up work that follows it.
  const sessionFeed = useSessionFeed(session.authReady, uid);
  const [hydrationKey, setHydrationKey] = useState<string | null>(null);
  const resetCompanionStatusRef = useRef<() => void>(() => undefined);

  // Who waits for the account's pet data to change (a move-in waiting for its media).
  const petDataListeners = useMemo(() => new Set<() => void>(), []);
  const applyMutation = useCallback(
    (result: PetMutationResult) => {
      setPetState((state) => applyPetMutation(state, result, latest.current.uid));
      petDataListeners.forEach((listener) => listener());
    },
    [petDataListeners],
  );
  const sweepRef = useRef<PetGenerationSweep | null>(null);

  const controls = useMemo(
    () =>
      createSettingsControls({
        apply: applyMutation,
        rememberedWellness: () => latest.current.wellness,
        setLaunchAtStartupPending,
        setWellnessSavePending,
        track: analytics.track,
      }),
    [applyMutation, analytics],
  );

  const presenceRef = useRef<ReturnType<typeof createCompanionPresenceTracker> | null>(null);
  const resourceConfigRef = useRef<MainResourceConfig | null>(null);
  const rereadAccountRef = useRef<(uid: string) => Promise<unknown>>(() => Promise.resolve());
  const accountCache = useMemo(
    () =>
      createAccountCache({
        invoke: (command, args) => invoke<unknown>(command, args),
        send: services.sendPetRequest,
        apply: applyMutation,
      }),
    [services, applyMutation],
  );
  const petsFlow = useMemo(
    () =>
      services.petsFlow({
        currentUid: () => latest.current.uid,
        apply: applyMutation,
        accountCache,
        resourceConfig: (species) =>
          resourceConfigRef.current?.check(species, 'generation') ?? Promise.resolve(null),
        onAccountPetsChanged: (forUid) => {
          rereadAccountRef.current(forUid).catch((error: unknown) => {
            console.error('[pets] failed to read the account pet list', error);
          });
        },
        // A pet moving in is swept at once rather than at the sweep's next round.
        onMoveInStarted: (petId) => sweepRef.current?.requestPet(petId),
        petDataChanged: (listener) => {
          petDataListeners.add(listener);
          return () => petDataListeners.delete(listener);
        },
        onMoveInPresentation: setMoveIn,
        // The failed pet's lists are brought in line with its folders, then its media asked for.
        onMoveInRetry: async (pet) => {
          sweepRef.current?.requestPet(pet.petId);
          const shown = latest.current.view.pets.find((candidate) => candidate.id === pet.petId);
          const result = await reconcilePetAssetPaths(
            pet.petId,
            shown?.generatedImagePaths ?? [],
            shown?.generatedVideoPaths ?? [],
            { accountUid: pet.uid },
          );
          if (result !== null) {
            applyMutation(result);
          }
        },
      }),
    [services, applyMutation, accountCache, petDataListeners],
  );

  // Start-up work, in its fixed order, for the page's life.
  useEffect(() => {
    const presence = createCompanionPresenceTracker(analytics, Date.now);
    presenceRef.current = presence;
    const work = shellStartupWork({
      currentUid: () => latest.current.uid,
      applyChange: applyMutation,
      // A cache loaded before the settings answered keeps its pets in the view.
      applyRead: (view) =>
        setPetState((state) => ({
          ...state,
          view: withAccountPets(view, state.cache),
          wellness: { enabled: view.wellnessEnabled, frequency: view.wellnessFrequency },
        })),
      markLoaded: () => setSettingsLoaded(true),
      queue,
      analytics,
      askRelays: () => {
        const gate = askGate();
        return startAskRelays({
          gate,
          askShortcut: createAskShortcutRelay({ analytics, isAskAvailable: gate.isAvailable }),
          session: sessionFeed,
        });
      },
      checkAliveDay: () =>
        recordAliveDay(latest.current.view, localArea, analytics, () => new Date()),
      presentation: {
        surveyInvitationOpen: () => surveyRef.current?.isOpen() ?? false,
        onCycle: setPresentationCycle,
        onSurveyHandledUpTo: (id) => surveyRef.current?.markHandledUpTo(id),
        onReturnToIdentityList: () => {
          surveyRef.current?.closeInvitation();
          setNavigation(INITIAL_NAVIGATION);
        },
      },
    });
    const petAssets = petAssetStartupWork({
      currentUid: () => latest.current.uid,
      activePet: () => activePetProfile(latest.current.view),
      applyPetMutation: applyMutation,
      onAssetRevisions: (maps) => setImageRevisions(new Map(maps.images)),
    });
    return runStartupSteps(
      'main',
      startupSteps(work, {
        wellnessConfigFollower: () => startWellnessConfigFollower(),
        resourceConfigMonitor: () => {
          const monitor = startMainResourceConfig();
          resourceConfigRef.current = monitor;
          return () => {
            resourceConfigRef.current = null;
            monitor.stop();
          };
        },
        // A move-in hold left by an earlier run would keep its pet hidden for good.
        petMoveInHoldRelease: () => {
          releaseLeftoverMoveInHold(invoke, Date.now()).catch((error: unknown) => {
            console.error('[pets] failed to release an earlier move-in hold', error);
          });
        },
        // The cache's revisions, and its activity for this window's own operations.
        petAssetRevisionFollower: (surface) => {
          const stopRevisions = petAssets.petAssetRevisionFollower(surface);
          const stopActivity = followCacheActivity({
            currentUid: () => latest.current.uid,
            track: analytics.track,
            onProgress: petsFlow.moveIns.cacheProgress,
            onFailure: petsFlow.moveIns.cacheFailed,
          });
          return () => {
            stopActivity();
            stopRevisions();
          };
        },
        petAssetReconciliation: petAssets.petAssetReconciliation,
        windowAnalyticsRelays: () => {
          const stopRelays = windowAnalyticsRelays();
          const connectorListener = installConnectorAttemptListener({
            currentAccount: () => latest.current.uid,
            readConnected: () => gmailConnected(() => latest.current.uid),
          });
          return () => {
            stopRelays();
            void connectorListener.then((unlisten) => unlisten(), () => undefined);
          };
        },
        petCacheHydration: (surface) =>
          startPetCacheHydration(surface, {
            session: sessionFeed,
            cache: accountCache,
            setHydrationKey,
            resetCompanionStatus: () => resetCompanionStatusRef.current(),
          }),
      }),
    );
  }, [analytics, applyMutation, queue, sessionFeed, accountCache, petsFlow]);

  // A pet page that never came up gets its one reload from here: this window lives for the
  // whole run, hidden or shown.
  usePetBootstrapWatch(uid, petState, settingsLoaded);

  // The background generation sweep of the signed-in account, once its pet cache is loaded;
  // loading the cache of another account (or of nobody) clears the key and so stops it.
  useEffect(() => {
    if (uid === null || hydrationKey !== accountHydrationKey(uid)) {
      return undefined;
    }
    const sweep = startAccountGenerationSweep({
      uid,
      view: () => latest.current.view,
      cache: () => latest.current.cache,
      configFor: (species) => resourceConfigRef.current?.configs()[species] ?? null,
      recheckConfig: (species) => {
        void resourceConfigRef.current?.check(species, 'generation');
      },
      apply: applyMutation,
      send: services.sendPetRequest,
      start: services.startGenerationSweep,
    });
    sweepRef.current = sweep;
    return () => {
      sweepRef.current = null;
      sweep.stop();
    };
  }, [uid, hydrationKey, applyMutation, services]);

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

  useAppRoute('settings');

  const account = useAccountPets(services, { authReady: session.authReady, uid }, locale, latest);
  rereadAccountRef.current = account.reread;
  resetCompanionStatusRef.current = account.resetStatus;

  const bridgeInvoke = useCallback<Invoke>((command, args) => invoke<unknown>(command, args), []);
  const petPageServices = usePetPageServices({
    uid,
    latest: () => latest.current,
    invoke: bridgeInvoke,
    send: services.sendPetRequest,
    apply: applyMutation,
    accountCache,
    rereadAccountPets: (forUid) => rereadAccountRef.current(forUid),
    configFor: (species) =>
      species === 'cat' || species === 'dog'
        ? (resourceConfigRef.current?.configs()[species] ?? null)
        : null,
    recheckConfig: (species) => {
      if (species === 'cat' || species === 'dog') {
        void resourceConfigRef.current?.check(species, 'generation');
      }
    },
  });
  const makeActive = async (pet: HomePet) => {
    if (pet.serverId !== null) {
      applyMutation(await switchActiveUserPet(bridgeInvoke, pet.serverId));
      return;
    }
    // A pet of this computer becomes the active one by being saved as it is.
    const profile = petState.view.pets.find((candidate) => candidate.id === pet.id);
    if (profile !== undefined) {
      applyMutation(await createPetCommands(bridgeInvoke).savePetProfile(profile));
    }
  };
  const openPet = (petId: string) => {
    setSelectedPetId(petId);
    setBasicInfoDirty(false);
    setNavigation((current) => ({ ...current, identityView: 'detail' }));
    document.querySelector('.main-window-page--home')?.scrollTo?.(0, 0);
    window.scrollTo?.(0, 0);
  };
  const backToList = () => {
    setSelectedPetId(null);
    setBasicInfoDirty(false);
    setNavigation((current) => ({ ...current, identityView: 'list' }));
  };

  const view = petState.view;
  // The account the pet window's renderer diagnostics are checked against here.
  usePetRendererParentDiagnostic('main', {
    account_uid: uid,
    pet_count: view.pets.length,
    pet_enabled: view.petEnabled,
    pet_id: view.activePetId === '' ? null : view.activePetId,
  });
  const companionStatus = companionStatusOf(session.authReady, uid !== null, account.status);
  const conditions = {
    isMainWindow: true,
    settingsLoaded,
    companionStatus,
    hasPet: view.pets.length > 0,
    onboardingEligible: view.onboardingEligible,
    welcomeAcknowledged,
    signedOutInPage: signingOut,
    moveInOverlayOpen: moveIn !== null,
    moveInOverlayDismissed: moveIn?.dismissed ?? false,
    pathChoiceFromHome,
    pathChoiceSignInPending: signInPending,
    resumeActionHeld: resumeAction !== null,
    certificateHold,
    forcedStartupFlow,
  };
  const welcomeDue = shouldShowStartupIntro(conditions);
  const onboardingDue = shouldShowOnboarding(conditions);
  const onIdentityList = navigation.page === 'identity' && navigation.identityView === 'list';
  const choice = chooseScreen({
    welcomeIntroDue: welcomeDue,
    moveInOverlayOpen: moveIn !== null,
    registrationEditorOpen: editorPetId !== null,
    onboardingDue,
    onboardingFromHome: pathChoiceFromHome,
    skillTutorialWantsPage: skillPageOpen && uid !== null,
    onIdentityList,
  });
  const homeListShown = choice.screen === 'home' && choice.page === 'home' && onIdentityList;

  // The assistant tutorial's prelude: only over the home, for the signed-in account's active
  // pet, while the Ask gate lets Ask open.
  const tutorialPet = activePetProfile(view);
  const tutorialPets = useMemo(() => preludePetsOf(view), [view]);
  const gatePetId = tutorialPet?.id ?? null;
  const gatePetName = tutorialPet?.name ?? null;
  useEffect(() => {
    askGate().setPet(gatePetId === null ? null : { id: gatePetId, name: gatePetName, mediaVersions: null });
  }, [askGate, gatePetId, gatePetName]);
  const [prelude, preludeControl] = useAssistantTutorialPrelude(
    {
      // Not over a settings or wellness sheet: one dialog at a time.
      enabled:
        settingsLoaded &&
        session.authReady &&
        choice.screen === 'home' &&
        navigation.page === 'identity' &&
        moveIn === null,
      accountId: uid,
      activePet: preludePetOf(tutorialPet),
      pets: tutorialPets,
      assistantAvailable: uid !== null && askAvailable,
    },
    (controller) =>
      preludeServices({
        currentUid: () => latest.current.uid,
        startContext: () =>
          tutorialStartContext(
            latest.current,
            runIsActive(controller()?.current().run ?? null),
          ),
        merge: () => undefined,
        switchActivePet: async (petId) => {
          applyMutation(await switchActiveUserPet(invoke, petId));
        },
        onRunCompleted: () => {
          const account = latest.current.uid;
          if (account !== null) {
            setSurveyFlag(account, 'tutorial');
            refreshReminders();
          }
          setSelectedPetId(null);
          setNavigation(INITIAL_NAVIGATION);
        },
      }),
  );

  // "homepage_first_view": the first home list an account sees after the onboarding path.
  useEffect(() => {
    if (homeListShown && uid !== null && account.status !== 'unknown') {
      const source = firstHomeView.takeSource(uid);
      if (source !== null) {
        analytics.track('homepage_first_view', { source });
      }
    }
  }, [homeListShown, uid, account.status, firstHomeView, analytics]);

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
  // A registration handed over while signed out goes on once an account is there.
  useEffect(() => {
    if (uid !== null && pendingCreation !== null) {
      const input = pendingCreation;
      setPendingCreation(null);
      createFromRegistration(input).catch((error: unknown) => {
        console.error('[onboarding] failed to add the registered pet', error);
      });
    }
  }, [uid, pendingCreation]);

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
    if (account.status !== 'unknown' && resumeAction === null) {
      setSignInPending(false);
    }
  }, [account.status, resumeAction]);
  const signIn = (attempt: SignInAttempt) => {
    analytics.track('sign_in_click', { ...attempt });
    return session.signInWithProvider(attempt);
  };
  const sessionRefused = (error: AuthError) => {
    session.invalidateAuthSessionForReauthentication();
    session.setAuthError(error.message);
    void session.signOutAccount();
  };
  const signOut = () =>
    signOutAfterCompletion({
      eligible: () => latest.current.view.onboardingEligible,
      apply: applyCompletion,
      setSigningOut: () => setSigningOut(true),
      signOutAccount: session.signOutAccount,
    });

  const openAddPet = () => {
    analytics.track('pet_add_start');
    setPathChoiceFromHome(true);
  };

  const { settings: SettingsSheetView, wellness: WellnessSheetView } = services.sheets;
  const pet = currentPet(view);
  const sheetProps: ShellSheetProps = {
    page: navigation.page,
    view,
    controls,
    launchAtStartupPending,
    wellnessSavePending,
    session: session.authSession,
    authError: session.authError,
    currentUid: () => latest.current.uid,
    currentPet: { name: pet.name, sex: pet.sex },
    reminderPractice,
    onSelectPage: (page) => setNavigation((current) => ({ ...current, page })),
    onClose: () => setNavigation(closeSheet),
    onSignIn: (attempt) => signIn(attempt),
    onSignOut: signOut,
    onDeleteAccount: () => {
      if (uid !== null) {
        setDeletionDialog(claimAccountDeletionSurvey(uid) ? 'survey' : 'confirm');
      }
    },
    openExternalLink,
    track: analytics.track,
  };
  const openGeneral = () => {
    const next = openGeneralSettings(navigation, {
      basicInfoDirty,
      confirm: (question) => window.confirm(question),
      resetBasicInfo: () => {
        setSelectedPetId(null);
        setBasicInfoDirty(false);
      },
      clearSelection: () => setSelectedPetId(null),
      track: analytics.track,
    });
    if (next !== null) {
      setNavigation(next);
    }
  };

  const editedModel = editorPetId === null ? null : petPageModel(view, petState.cache, editorPetId);
  // A pet that left the account meanwhile has nothing left to register.
  const editedGone = editorPetId !== null && editedModel?.serverId == null;
  useEffect(() => {
    if (editedGone) {
      setEditorPetId(null);
    }
  }, [editedGone]);

  let screen;
  if (choice.screen === 'welcome') {
    screen = <WelcomeStory onSayHello={sayHello} record={analytics.track} />;
  } else if (choice.screen === 'registration-editor' && editedModel?.serverId != null) {
    const serverId = editedModel.serverId;
    screen = (
      <RegistrationEditor
        pet={{
          serverId,
          residentId: editedModel.pet.residentId,
          moveInDate: editedModel.pet.moveInDate,
          species: editedModel.pet.species,
        }}
        prepareMoveInRegistration={(input) => prepareMoveInRegistration(input)}
        onSubmit={async (input) => {
          await petsFlow.createFromRegistration(input, 'homepage');
          setEditorPetId(null);
        }}
        onClose={() => setEditorPetId(null)}
        onSignInRequired={sessionRefused}
      />
    );
  } else {
    const page = choice.screen === 'home' ? choice.page : 'home';
    const onboarding = page === 'adoption';
    const pets = homePets(view, account.pets, {
      cache: petState.cache,
      imageRevisions,
      movingIn: (petId) => {
        const pet = view.pets.find((candidate) => candidate.id === petId);
        const config =
          pet?.species === undefined ? null : resourceConfigRef.current?.configs()[pet.species];
        return (
          pet !== undefined &&
          config != null &&
          awaitingDisplayMedia(pet.generatedVideoPaths, config.resources.daily.assets)
        );
      },
    });
    // A pet just adopted, else the settings' active pet, else the first pet, as the current
    // pet is chosen.
    const activePetId =
      [adoptedPetId, view.activePetId].find((id) => pets.some((pet) => pet.id === id)) ??
      pets[0]?.id ??
      '';
    const selectedModel =
      navigation.identityView === 'detail' && selectedPetId !== null
        ? petPageModel(view, petState.cache, selectedPetId)
        : null;
    const flowClosable = pathChoiceFromHome || (signInPending && view.pets.length > 0);
    const home = (
      <>
        <ShellHeader
          onOpenWellness={
            WellnessSheetView === undefined
              ? undefined
              : () => setNavigation((current) => openWellness(current, view, analytics.track))
          }
          onOpenGeneral={SettingsSheetView === undefined ? undefined : openGeneral}
          onReplayTutorial={
            uid === null || preludeControl === null ? undefined : () => void preludeControl.replay()
          }
          onOpenSkills={
            uid === null || activePetProfile(view) === null
              ? undefined
              : () => setSkillPageOpen(true)
          }
        />
        {!(choice.screen === 'home' && choice.homeContentEmpty) &&
          (selectedModel !== null ? (
            <PetPage
              key={selectedModel.pet.id}
              model={selectedModel}
              active={selectedModel.pet.id === activePetId}
              assets={
                (selectedModel.pet.species === undefined
                  ? null
                  : resourceConfigRef.current?.configs()[selectedModel.pet.species]
                )?.resources.daily.assets ?? []
              }
              services={petPageServices}
              onBack={backToList}
              onDeleted={backToList}
              onDirtyChange={setBasicInfoDirty}
              onConfirmationChange={setGenerationConfirmationOpen}
            />
          ) : (
            <HomePets
              pets={pets}
              activePetId={activePetId}
              loading={uid !== null && account.pets === null}
              signedOut={uid === null}
              onAddPet={openAddPet}
              onOpenPet={openPet}
              onMakeActive={makeActive}
              onCompleteRegistration={(petId) => setEditorPetId(petId)}
              needsRegistration={(petId) => {
                const model = petPageModel(view, petState.cache, petId);
                return model !== null && needsRegistration(model);
              }}
            />
          ))}
      </>
    );
    const flow = onboarding ? (
      <OnboardingFlow
        key={uid ?? 'anonymous'}
        initialStep="path_choice"
        analyticsEntry={entry}
        loadCompanions={() => services.loadCatalog(latest.current.uid, locale)}
        initialCatalog={uid === null ? null : account.catalog}
        hideDetailsWhileLoading
        ownedCompanionIds={adoptedCompanionIds(account.pets ?? [])}
        prepareCertificate={(input) => prepareCertificate(input)}
        prepareMoveInRegistration={(input) => prepareMoveInRegistration(input)}
        onChooseInvite={chooseInvite}
        onAdopt={adopt}
        onFirstRunPathChoice={
          pathChoiceFromHome
            ? undefined
            : (path) => firstHomeView.notePathChoice(path, latest.current.uid)
        }
        onPathChoiceSignInRequired={askForAccount}
        onSessionRefused={sessionRefused}
        resumePathChoiceAction={resumeAction}
        onPathChoiceResumeConsumed={resumeConsumed}
        skipSignIn={uid !== null}
        onCertificateHoldChange={setCertificateHold}
        onClose={flowClosable ? closeFlow : undefined}
        initialPathChoiceSlideUp={slideUp}
        record={analytics.track}
      />
    ) : null;
    screen = (
      <main
        className="settings-shell"
        data-locale={locale}
        data-homepage-shell={onIdentityList ? 'true' : undefined}
        aria-label={onIdentityList ? 'Corvelle' : undefined}
        aria-labelledby={onIdentityList ? undefined : 'home-title'}
      >
        <MainWindowPages
          page={page}
          home={home}
          adoption={flow}
          tutorial={
            skillPageOpen ? (
              <SkillTutorialPage
                petName={activePetProfile(view)?.name.trim() ?? ''}
                onHandOver={skillHandoff.handOver}
                onBack={() => setSkillPageOpen(false)}
              />
            ) : null
          }
        />
      </main>
    );
  }

  const moveInShown = moveInOverlayOpen(moveIn) || moveInRecoveryOpen(moveIn);
  const homeModalsShown = choice.screen !== 'welcome' && uid === null && !moveInShown;
  let signInPrompt = null;
  if (homeModalsShown && signInPending) {
    signInPrompt = (
      <SignInRequiredDialog
        entry={pathChoiceFromHome ? 'homepage' : 'onboarding'}
        missingConfigKeys={missingFirebaseConfigKeys()}
        authError={session.authError}
        onSignIn={signIn}
        onClose={forgetPendingPath}
      />
    );
  } else if (homeModalsShown && pendingCreation !== null) {
    signInPrompt = (
      <SignInRequiredDialog
        entry="add_pet"
        missingConfigKeys={missingFirebaseConfigKeys()}
        authError={session.authError}
        onSignIn={signIn}
        onClose={() => setPendingCreation(null)}
      />
    );
  }
  const sheetsShown = choice.screen !== 'welcome';

  // The pet's button waits while the assistant tutorial is pending or its introduction shows a
  // stage: a stage needs a candidate, so the candidate alone says both.
  const updates = useUpdateController({
    isPet: false,
    isScreensaver: false,
    openExternalUrl: openExternalLink,
    track: analytics.track,
    deferPetPrompt: prelude.candidate !== null,
    suppressMainPrompt: overlayShowing,
  });

  const surveyBusy = isInterfaceBusy({
    assistantTutorialRunning: runIsActive(prelude.run),
    shortcutPermissionDialogOpen: prelude.prompt !== null,
    tutorialConfirmationOpen: prelude.candidate?.stage != null,
    selectedPetSkillTutorialIncomplete: false,
    skillOnboardingRunning: false,
    welcomeOrOnboardingShown:
      choice.screen === 'welcome' || (choice.screen === 'home' && choice.page === 'adoption'),
    wellnessOrScreensaverSceneShown: false,
    registrationEditorOpen: editorPetId !== null,
    moveInOverlayOpen: moveInOverlayOpen(moveIn),
    moveInRecoveryOpen: moveInRecoveryOpen(moveIn),
    petAuthRecoveryOpen: false,
    generationConfirmationOpen,
    pendingCreationSignInOpen: homeModalsShown && !signInPending && pendingCreation !== null,
    page: navigation.page,
  });
  const survey = useSurveyInvitation(
    {
      presentationCycle,
      settingsLoaded,
      sessionReady: session.authReady,
      uid,
      interfaceBusy: surveyBusy,
      updateReady: updates.availableUpdate !== null,
      skillTutorialActive: skillHandoff.active,
    },
    { track: analytics.track },
  );
  surveyRef.current = survey;
  useEffect(() => {
    const scope = new ListenerScope('main-skills');
    void scope.listen(SKILL_USED_EVENT, (record) => {
      const report = readSkillUseReport(record);
      if (report !== null) {
        surveyRef.current?.reportSkillUse(report);
      }
    });
    return () => scope.end();
  }, []);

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
      {updates.availableUpdate !== null && !overlayShowing && (
        <UpdatePromptDialog
          prompt={updates.availableUpdate}
          running={updates.updateRunning}
          onAction={() => updates.runUpdate('main_app')}
        />
      )}
      <MoveInOverlay
        presentation={moveIn}
        onRetry={() => void petsFlow.moveIns.retry()}
        onDismiss={petsFlow.moveIns.dismiss}
      />
      {signInPrompt}
      <AssistantTutorialPrelude view={prelude} controller={preludeControl} />
      {sheetsShown && navigation.page === 'wellness' && WellnessSheetView !== undefined && (
        <WellnessSheetView {...sheetProps} />
      )}
      {sheetsShown &&
        (navigation.page === 'general' || navigation.page === 'integrations') &&
        SettingsSheetView !== undefined && <SettingsSheetView {...sheetProps} />}
      <AccountDeletionDialogs
        dialog={deletionDialog}
        signedIn={uid !== null}
        onClose={() => setDeletionDialog(null)}
        onTakeSurvey={() => {
          setDeletionDialog(null);
          void openExternalLink(settingsLinks().deletionSurvey);
        }}
        onSkipSurvey={() => setDeletionDialog('confirm')}
        onConfirm={async () => {
          if (uid !== null) {
            await confirmAccountDeletion(uid, {
              signOutAccount: signOut,
              closeDialog: () => setDeletionDialog(null),
            });
            setDeletionDialog('deleted');
          }
        }}
      />
      {survey.invitation !== null && !surveyBusy && (
        <SurveyInvitationDialog
          kind={survey.invitation.kind}
          onShare={survey.share}
          onLater={survey.later}
        />
      )}
    </div>
  );
}
