// The main window: its copy of the settings, and the choice between the welcome story,
// onboarding, the home and the sheets over it. Each feature is wired in its own hook; the shell
// calls them in one fixed order, which is the order their effects run in (the start-up work
// first loads the session's pet cache, before anything else of the page uses it).
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';

import { useAppRoute } from '../frame/bootstrap/appRoute';
import { usePetRendererParentDiagnostic } from '../frame/bootstrap/petRendererDiagnostics';
import { invoke } from '../frame/bridge';
import { openExternalLink } from '../frame/bridge/openExternalLink';
import { useLocale } from '../frame/i18n';
import { localArea } from '../frame/storage';
import {
  companionStatusOf,
  prepareMoveInRegistration,
  shouldShowOnboarding,
  shouldShowStartupIntro,
  WelcomeStory,
} from '../onboarding';
import { setSurveyFlag } from '../reminders';
import { type SurveyInvitationHandle, SurveyInvitationDialog } from '../surveys';
import { UpdatePromptDialog, useUpdateController } from '../updates';
import { pageScreensaverMirror } from '../wellness/stateMirror';
import { useAccountDeletion } from './account-deletion/useAccountDeletion';
import { useAskGate, useAskGatePet } from './ask-gate/useAskGate';
import AssistantTutorialPrelude from './assistant-tutorial/AssistantTutorialPrelude';
import { runIsActive } from './assistant-tutorial/runWatch';
import { useShellPrelude } from './assistant-tutorial/useShellPrelude';
import { createCompanionPresenceTracker, recordAliveDay } from './companionPresence';
import HomeScreen from './home/HomeScreen';
import { type MainShellServices, REAL_SERVICES } from './mainShellServices';
import MoveInOverlay from './MoveInOverlay';
import {
  closeSheet,
  INITIAL_NAVIGATION,
  type Navigation,
  openGeneralSettings,
  openWellness,
} from './navigation';
import { useOnboardingFollowUps, useShellOnboarding } from './onboarding/useShellOnboarding';
import { useCloseGoneRegistration, useHomePetPages } from './pet-page/useHomePetPages';
import type { ShellPetState } from './petMutation';
import {
  type MoveInPresentation,
  moveInOverlayOpen,
  moveInRecoveryOpen,
} from './pets/moveInPresentation';
import { switchActiveUserPet } from './pets/nativePets';
import { useAccountGenerationSweep } from './pets/useAccountGenerationSweep';
import { useShellPets } from './pets/useShellPets';
import RegistrationEditor from './registration-editor/RegistrationEditor';
import { useShellReminders } from './reminders/useShellReminders';
import { chooseScreen } from './screenChoice';
import { useShellSession } from './session/useShellSession';
import PendingSignInPrompt from './sign-in/PendingSignInPrompt';
import { createSettingsControls } from './settingsControls';
import { activePetProfile, currentPet, DEFAULT_SETTINGS_VIEW } from './settingsView';
import type { ShellSheetProps } from './sheets';
import ShellHeader from './ShellHeader';
import { useShellLatest } from './shellLatest';
import SkillTutorialPage from './skills/SkillTutorialPage';
import { useSkillsPage } from './skills/useSkillsPage';
import { useShellStartup } from './startup/useShellStartup';
import { useShellSurvey } from './surveys/useShellSurvey';
import { useAccountPets } from './useAccountPets';
import { usePetBootstrapWatch } from './usePetBootstrapWatch';
import { useSessionFeed } from './useSessionFeed';
import './mainShell.css';

export type { MainShellServices } from './mainShellServices';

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
  const [moveIn, setMoveIn] = useState<MoveInPresentation | null>(null);
  const surveyRef = useRef<SurveyInvitationHandle | null>(null);

  const screensaverMirror = pageScreensaverMirror();
  const overlayShowing = useSyncExternalStore(
    (listener) => screensaverMirror.subscribe(listener),
    () => screensaverMirror.current().isShowing,
  );
  const analytics = services.analytics;
  const { gate: askGate, available: askAvailable } = useAskGate();
  const { session, uid, queue, signIn, sessionRefused } = useShellSession({
    useSession: services.useSession,
    heartbeatDrain: services.heartbeatDrain,
    track: analytics.track,
  });
  const reminders = useShellReminders(uid, session.authReady, analytics.track);

  const latest = useShellLatest(uid, petState, askAvailable);
  // The skills page over the home, and the hand-over its buttons start.
  const skills = useSkillsPage(uid, latest, analytics.track);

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
    [applyMutation, analytics, latest],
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
  }, [settingsLoaded, analytics, latest]);

  useAppRoute('settings');

  const account = useAccountPets(services, { authReady: session.authReady, uid }, locale, latest);
  shellPets.rereadAccountRef.current = account.reread;
  resetCompanionStatusRef.current = account.resetStatus;

  const view = petState.view;
  const petPages = useHomePetPages({
    uid,
    view,
    cache: petState.cache,
    latest,
    pets: shellPets,
    send: services.sendPetRequest,
    setNavigation,
  });

  // The account the pet window's renderer diagnostics are checked against here.
  usePetRendererParentDiagnostic('main', {
    account_uid: uid,
    pet_count: view.pets.length,
    pet_enabled: view.petEnabled,
    pet_id: view.activePetId === '' ? null : view.activePetId,
  });
  const onboarding = useShellOnboarding({
    latest,
    account,
    petsFlow,
    analytics,
    applyMutation,
    setNavigation,
    signOutAccount: session.signOutAccount,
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
    view,
    askAvailable,
    latest,
    switchActivePet: async (petId) => {
      applyMutation(await switchActiveUserPet(invoke, petId));
    },
    onRunCompleted: () => {
      const account = latest.current.uid;
      if (account !== null) {
        setSurveyFlag(account, 'tutorial');
        reminders.refresh();
      }
      petPages.clearSelection();
      setNavigation(INITIAL_NAVIGATION);
    },
  });

  useOnboardingFollowUps(onboarding, {
    uid,
    accountStatus: account.status,
    homeListShown,
    analytics,
  });

  const deletion = useAccountDeletion(uid, onboarding.signOut);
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
    reminderPractice: reminders.practice,
    onSelectPage: (page) => setNavigation((current) => ({ ...current, page })),
    onClose: () => setNavigation(closeSheet),
    onSignIn: (attempt) => signIn(attempt),
    onSignOut: onboarding.signOut,
    onDeleteAccount: deletion.start,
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
  useCloseGoneRegistration(petPages);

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
        currentUid={() => latest.current.uid}
        view={view}
        cache={petState.cache}
        account={account}
        imageRevisions={imageRevisions}
        resourceConfigs={() => shellPets.resourceConfigRef.current?.configs()}
        onboarding={onboarding}
        petPages={petPages}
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
      <PendingSignInPrompt
        shown={homeModalsShown}
        pathPending={onboarding.signInPending}
        pathEntry={onboarding.entry}
        creationPending={onboarding.pendingCreation !== null}
        authError={session.authError}
        onSignIn={signIn}
        onForgetPath={onboarding.forgetPendingPath}
        onDropCreation={onboarding.dropPendingCreation}
      />
      <AssistantTutorialPrelude view={prelude} controller={preludeControl} />
      {sheetsShown && navigation.page === 'wellness' && WellnessSheetView !== undefined && (
        <WellnessSheetView {...sheetProps} />
      )}
      {sheetsShown &&
        (navigation.page === 'general' || navigation.page === 'integrations') &&
        SettingsSheetView !== undefined && <SettingsSheetView {...sheetProps} />}
      {deletion.dialogs}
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
