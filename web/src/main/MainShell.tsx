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
import { claimAccountDeletionSurvey, confirmAccountDeletion } from '../frame/auth/accountDeletion';
import { mainWindowAnalytics } from '../frame/analytics';
import { usePetRendererParentDiagnostic } from '../frame/bootstrap/petRendererDiagnostics';
import { invoke } from '../frame/bridge';
import { useLocale } from '../frame/i18n';
import { localArea } from '../frame/storage';
import { pageHeartbeatDrainer } from '../heartbeat/pageHeartbeat';
import {
  type AdoptionCatalog,
  companionStatusOf,
  createFirstHomeView,
  fetchAdoptionCatalog,
  prepareMoveInRegistration,
  refreshAccountCatalog,
  shouldShowOnboarding,
  shouldShowStartupIntro,
  WelcomeStory,
} from '../onboarding';
import {
  type PetGenerationSweep,
  type SweepDeps,
  startPetGenerationSweep,
} from '../pet-assets/generation';
import { type PetRequestSender, sendPetRequest } from '../pet-assets/reference';
import { remindersEnabled, setSurveyFlag, useReminderPractice, useReminderSync } from '../reminders';
import AccountDeletionDialogs, { type DeletionDialog } from '../settings/AccountDeletionDialogs';
import { settingsLinks } from '../settings/links';
import SettingsSheet from '../settings/SettingsSheet';
import WellnessSheet from '../settings/WellnessSheet';
import { type SurveyInvitationHandle, SurveyInvitationDialog } from '../surveys';
import { UpdatePromptDialog, useUpdateController } from '../updates';
import { pageScreensaverMirror } from '../wellness/stateMirror';
import { type AccountPet, fetchAccountPets } from './accountPets';
import type { AnalyticsSeam } from './analytics';
import { useAskGate, useAskGatePet } from './ask-gate/useAskGate';
import { closeAskWindow } from '../ask/window/askClose';
import AssistantTutorialPrelude from './assistant-tutorial/AssistantTutorialPrelude';
import { runIsActive } from './assistant-tutorial/runWatch';
import { useShellPrelude } from './assistant-tutorial/useShellPrelude';
import { createCompanionPresenceTracker, recordAliveDay } from './companionPresence';
import type { HeartbeatDrain } from './heartbeatQueue';
import HomeScreen from './HomeScreen';
import MoveInOverlay from './MoveInOverlay';
import {
  closeSheet,
  INITIAL_NAVIGATION,
  type Navigation,
  openGeneralSettings,
  openWellness,
} from './navigation';
import { openExternalLink } from '../frame/bridge/openExternalLink';
import { useHomePetPages } from './pet-page/useHomePetPages';
import type { ShellPetState } from './petMutation';
import type { PetsFlow } from './petsFlow';
import { createPetsFlow, type PetsFlowHooks } from './pets/createPetsFlow';
import {
  type MoveInPresentation,
  moveInOverlayOpen,
  moveInRecoveryOpen,
} from './pets/moveInPresentation';
import { switchActiveUserPet } from './pets/nativePets';
import { useAccountGenerationSweep } from './pets/useAccountGenerationSweep';
import { useShellPets } from './pets/useShellPets';
import RegistrationEditor from './registration-editor/RegistrationEditor';
import { chooseScreen } from './screenChoice';
import { createSettingsControls } from './settingsControls';
import { activePetProfile, currentPet, DEFAULT_SETTINGS_VIEW } from './settingsView';
import type { ShellSheetProps, ShellSheets } from './sheets';
import ShellHeader from './ShellHeader';
import { useShellLatest } from './shellLatest';
import SignInRequiredDialog from './SignInRequiredDialog';
import SkillTutorialPage from './skills/SkillTutorialPage';
import { useSkillsPage } from './skills/useSkillsPage';
import { useAccountPets } from './useAccountPets';
import { useHeartbeatIdentity } from './useHeartbeatIdentity';
import { usePetBootstrapWatch } from './usePetBootstrapWatch';
import { useSessionFeed } from './useSessionFeed';
import { useShellOnboarding } from './useShellOnboarding';
import { useShellStartup } from './useShellStartup';
import { useShellSurvey } from './useShellSurvey';
import './mainShell.css';

export {
  ADOPTED_PET_MISSING,
  PATH_CHOICE_SLIDE_UP_MS,
  SIGN_IN_TO_ADD_PET,
} from './useShellOnboarding';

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
  // Each pet's latest image publication, for the addresses of its cached pictures.
  const [imageRevisions, setImageRevisions] = useState<ReadonlyMap<string, number>>(new Map());
  const [launchAtStartupPending, setLaunchAtStartupPending] = useState(false);
  const [wellnessSavePending, setWellnessSavePending] = useState(false);
  const [presentationCycle, setPresentationCycle] = useState(0);
  const [deletionDialog, setDeletionDialog] = useState<DeletionDialog>(null);
  const [moveIn, setMoveIn] = useState<MoveInPresentation | null>(null);
  const surveyRef = useRef<SurveyInvitationHandle | null>(null);

  const screensaverMirror = pageScreensaverMirror();
  const overlayShowing = useSyncExternalStore(
    (listener) => screensaverMirror.subscribe(listener),
    () => screensaverMirror.current().isShowing,
  );
  const { queue, beforeAnalyticsIdentityChange } = useHeartbeatIdentity(services.heartbeatDrain);
  const firstHomeView = useMemo(() => createFirstHomeView(), []);
  const analytics = services.analytics;
  // The Ask window goes first, then the reports it prefetched for the account. As in the account
  // clean-up, a failure (no cache ever made among them) is ignored.
  const beforeSignOut = useCallback(async () => {
    await closeAskWindow({ swallowErrors: true });
    await clearReportCache().catch(() => undefined);
  }, []);
  const { gate: askGate, available: askAvailable } = useAskGate();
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

  const latest = useShellLatest(uid, petState);
  // The skills page over the home, and the hand-over its buttons start.
  const skills = useSkillsPage(uid, latest);

  // The session as last rendered, for the start-up work that follows it.
  const sessionFeed = useSessionFeed(session.authReady, uid);
  const [hydrationKey, setHydrationKey] = useState<string | null>(null);
  const resetCompanionStatusRef = useRef<() => void>(() => undefined);

  const shellPets = useShellPets({
    latest,
    setPetState,
    sendPetRequest: services.sendPetRequest,
    petsFlow: services.petsFlow,
    onMoveInPresentation: setMoveIn,
  });
  const { applyMutation, petsFlow } = shellPets;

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

  useShellStartup({
    latest,
    pets: shellPets,
    queue,
    analytics,
    sessionFeed,
    askGate,
    setPetState,
    setSettingsLoaded,
    setNavigation,
    setPresentationCycle,
    setImageRevisions,
    setHydrationKey,
    survey: surveyRef,
    presence: presenceRef,
    resetCompanionStatus: resetCompanionStatusRef,
  });

  // A pet page that never came up gets its one reload from here: this window lives for the
  // whole run, hidden or shown.
  usePetBootstrapWatch(uid, petState, settingsLoaded);

  useAccountGenerationSweep({
    uid,
    hydrationKey,
    latest,
    pets: shellPets,
    send: services.sendPetRequest,
    start: services.startGenerationSweep,
  });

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

  const account = useAccountPets(services, { authReady: session.authReady, uid }, locale, latest);
  shellPets.rereadAccountRef.current = account.reread;
  resetCompanionStatusRef.current = account.resetStatus;
  const onboarding = useShellOnboarding({
    uid,
    latest,
    account,
    petsFlow,
    analytics,
    applyMutation,
    setNavigation,
    signOutAccount: session.signOutAccount,
  });

  const petPages = useHomePetPages({
    uid,
    latest,
    pets: shellPets,
    send: services.sendPetRequest,
    setNavigation,
  });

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
    welcomeAcknowledged: onboarding.welcomeAcknowledged,
    signedOutInPage: onboarding.signingOut,
    moveInOverlayOpen: moveIn !== null,
    moveInOverlayDismissed: moveIn?.dismissed ?? false,
    pathChoiceFromHome: onboarding.pathChoiceFromHome,
    pathChoiceSignInPending: onboarding.signInPending,
    resumeActionHeld: onboarding.resumeAction !== null,
    certificateHold: onboarding.certificateHold,
    forcedStartupFlow: onboarding.forcedStartupFlow,
  };
  const welcomeDue = shouldShowStartupIntro(conditions);
  const onboardingDue = shouldShowOnboarding(conditions);
  const onIdentityList = navigation.page === 'identity' && navigation.identityView === 'list';
  const choice = chooseScreen({
    welcomeIntroDue: welcomeDue,
    moveInOverlayOpen: moveIn !== null,
    registrationEditorOpen: petPages.editorPetId !== null,
    onboardingDue,
    onboardingFromHome: onboarding.pathChoiceFromHome,
    skillTutorialWantsPage: skills.open && uid !== null,
    onIdentityList,
  });
  const homeListShown = choice.screen === 'home' && choice.page === 'home' && onIdentityList;

  // The assistant tutorial's prelude: only over the home, for the signed-in account's active
  // pet, while the Ask gate lets Ask open.
  const tutorialPet = activePetProfile(view);
  useAskGatePet(askGate, tutorialPet);
  const [prelude, preludeControl] = useShellPrelude({
    // Not over a settings or wellness sheet: one dialog at a time.
    enabled:
      settingsLoaded &&
      session.authReady &&
      choice.screen === 'home' &&
      navigation.page === 'identity' &&
      moveIn === null,
    uid,
    pet: tutorialPet,
    askAvailable,
    latest,
    switchActivePet: async (petId) => {
      applyMutation(await switchActiveUserPet(invoke, petId));
    },
    onRunCompleted: () => {
      const account = latest.current.uid;
      if (account !== null) {
        setSurveyFlag(account, 'tutorial');
        refreshReminders();
      }
      petPages.clearSelection();
      setNavigation(INITIAL_NAVIGATION);
    },
  });

  // "homepage_first_view": the first home list an account sees after the onboarding path.
  useEffect(() => {
    if (homeListShown && uid !== null && account.status !== 'unknown') {
      const source = firstHomeView.takeSource(uid);
      if (source !== null) {
        analytics.track('homepage_first_view', { source });
      }
    }
  }, [homeListShown, uid, account.status, firstHomeView, analytics]);

  const signIn = (attempt: SignInAttempt) => {
    analytics.track('sign_in_click', { ...attempt });
    return session.signInWithProvider(attempt);
  };
  const sessionRefused = (error: AuthError) => {
    session.invalidateAuthSessionForReauthentication();
    session.setAuthError(error.message);
    void session.signOutAccount();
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
    onSignOut: onboarding.signOut,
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
      basicInfoDirty: petPages.basicInfoDirty,
      confirm: (question) => window.confirm(question),
      resetBasicInfo: petPages.resetBasicInfo,
      clearSelection: petPages.clearSelection,
      track: analytics.track,
    });
    if (next !== null) {
      setNavigation(next);
    }
  };
  const editedModel = petPages.editedModel;

  let screen;
  if (choice.screen === 'welcome') {
    screen = <WelcomeStory onSayHello={onboarding.sayHello} record={analytics.track} />;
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
          petPages.setEditorPetId(null);
        }}
        onClose={() => petPages.setEditorPetId(null)}
        onSignInRequired={sessionRefused}
      />
    );
  } else {
    screen = (
      <HomeScreen
        page={choice.screen === 'home' ? choice.page : 'home'}
        homeContentEmpty={choice.screen === 'home' && choice.homeContentEmpty}
        identityView={navigation.identityView}
        onIdentityList={onIdentityList}
        locale={locale}
        uid={uid}
        view={view}
        cache={petState.cache}
        account={account}
        imageRevisions={imageRevisions}
        resourceConfigs={() => shellPets.resourceConfigRef.current?.configs()}
        onboarding={onboarding}
        petPages={petPages}
        firstHomeView={firstHomeView}
        header={
          <ShellHeader
            onOpenWellness={
              WellnessSheetView === undefined
                ? undefined
                : () => setNavigation((current) => openWellness(current, view, analytics.track))
            }
            onOpenGeneral={SettingsSheetView === undefined ? undefined : openGeneral}
            onReplayTutorial={
              uid === null || preludeControl === null
                ? undefined
                : () => void preludeControl.replay()
            }
            onOpenSkills={
              uid === null || activePetProfile(view) === null
                ? undefined
                : () => skills.setOpen(true)
            }
          />
        }
        tutorial={
          skills.open ? (
            <SkillTutorialPage
              petName={activePetProfile(view)?.name.trim() ?? ''}
              onHandOver={skills.handoff.handOver}
              onBack={() => skills.setOpen(false)}
            />
          ) : null
        }
        loadCompanions={() => services.loadCatalog(latest.current.uid, locale)}
        onSessionRefused={sessionRefused}
        track={analytics.track}
      />
    );
  }

  const moveInShown = moveInOverlayOpen(moveIn) || moveInRecoveryOpen(moveIn);
  const homeModalsShown = choice.screen !== 'welcome' && uid === null && !moveInShown;
  let signInPrompt = null;
  if (homeModalsShown && onboarding.signInPending) {
    signInPrompt = (
      <SignInRequiredDialog
        entry={onboarding.entry}
        missingConfigKeys={missingFirebaseConfigKeys()}
        authError={session.authError}
        onSignIn={signIn}
        onClose={onboarding.forgetPendingPath}
      />
    );
  } else if (homeModalsShown && onboarding.pendingCreation !== null) {
    signInPrompt = (
      <SignInRequiredDialog
        entry="add_pet"
        missingConfigKeys={missingFirebaseConfigKeys()}
        authError={session.authError}
        onSignIn={signIn}
        onClose={onboarding.dropPendingCreation}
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

  const { survey, busy: surveyBusy } = useShellSurvey({
    ref: surveyRef,
    busy: {
      assistantTutorialRunning: runIsActive(prelude.run),
      shortcutPermissionDialogOpen: prelude.prompt !== null,
      tutorialConfirmationOpen: prelude.candidate?.stage != null,
      selectedPetSkillTutorialIncomplete: false,
      skillOnboardingRunning: false,
      welcomeOrOnboardingShown:
        choice.screen === 'welcome' || (choice.screen === 'home' && choice.page === 'adoption'),
      wellnessOrScreensaverSceneShown: false,
      registrationEditorOpen: petPages.editorPetId !== null,
      moveInOverlayOpen: moveInOverlayOpen(moveIn),
      moveInRecoveryOpen: moveInRecoveryOpen(moveIn),
      petAuthRecoveryOpen: false,
      generationConfirmationOpen: petPages.generationConfirmationOpen,
      pendingCreationSignInOpen:
        homeModalsShown && !onboarding.signInPending && onboarding.pendingCreation !== null,
      page: navigation.page,
    },
    presentationCycle,
    settingsLoaded,
    sessionReady: session.authReady,
    uid,
    updateReady: updates.availableUpdate !== null,
    skillTutorialActive: skills.handoff.active,
    track: analytics.track,
  });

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
              signOutAccount: onboarding.signOut,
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
