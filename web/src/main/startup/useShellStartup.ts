// The main window's start-up work, in its fixed order, for the page's life: the settings and
// their follower, the Ask relays, the heartbeat, the pet caches and their revisions, the
// resource configurations, analytics relays and the wellness configuration.
import { type Dispatch, type SetStateAction, useEffect } from 'react';

import { installConnectorAttemptListener, windowAnalyticsRelays } from '../../frame/analytics';
import { invoke } from '../../frame/bridge';
import { localArea } from '../../frame/storage';
import { petAssetStartupWork } from '../../pet-assets';
import { startMainResourceConfig } from '../../pet-assets/resource-config';
import { gmailConnected } from '../../settings/gmailConnector';
import type { SurveyInvitationHandle } from '../../surveys';
import { startWellnessConfigFollower } from '../../wellness/config';
import type { AnalyticsSeam } from '../analytics';
import type { AskGate } from '../ask-gate/askGate';
import { startAskRelays } from '../ask-gate/askRelays';
import { createAskShortcutRelay } from '../askShortcut';
import { createCompanionPresenceTracker, recordAliveDay } from '../companionPresence';
import type { HeartbeatQueue } from '../heartbeatQueue';
import { INITIAL_NAVIGATION, type Navigation } from '../navigation';
import { startPetCacheHydration, type SessionFeed } from '../petCacheHydration';
import { type ShellPetState, withAccountPets } from '../petMutation';
import { followCacheActivity } from '../pets/cacheActivity';
import { releaseLeftoverMoveInHold } from '../pets/moveInHold';
import type { ShellPets } from '../pets/useShellPets';
import { activePetProfile } from '../settingsView';
import type { ShellLatestRef } from '../shellLatest';
import { shellStartupWork } from '../shellStartup';
import { runStartupSteps, startupSteps } from '../startupTasks';

export interface ShellStartupDeps {
  latest: ShellLatestRef;
  pets: ShellPets;
  queue: HeartbeatQueue;
  analytics: AnalyticsSeam;
  sessionFeed: SessionFeed;
  askGate(): AskGate;
  setPetState: Dispatch<SetStateAction<ShellPetState>>;
  setSettingsLoaded(loaded: boolean): void;
  setNavigation(navigation: Navigation): void;
  setPresentationCycle(cycle: number): void;
  setImageRevisions(revisions: ReadonlyMap<string, number>): void;
  setHydrationKey(key: string | null): void;
  survey: { readonly current: SurveyInvitationHandle | null };
  presence: { current: ReturnType<typeof createCompanionPresenceTracker> | null };
  resetCompanionStatus: { readonly current: () => void };
}

export function useShellStartup(deps: ShellStartupDeps): void {
  const { analytics, queue, sessionFeed } = deps;
  const { applyMutation, accountCache, petsFlow } = deps.pets;
  useEffect(() => {
    // Everything else the steps reach is a ref or a state setter, stable for the page's life.
    const { latest, survey, pets, askGate } = deps;
    const presence = createCompanionPresenceTracker(analytics, Date.now);
    deps.presence.current = presence;
    const work = shellStartupWork({
      currentUid: () => latest.current.uid,
      applyChange: applyMutation,
      // A cache loaded before the settings answered keeps its pets in the view.
      applyRead: (view) =>
        deps.setPetState((state) => ({
          ...state,
          view: withAccountPets(view, state.cache),
          wellness: { enabled: view.wellnessEnabled, frequency: view.wellnessFrequency },
        })),
      markLoaded: () => deps.setSettingsLoaded(true),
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
        surveyInvitationOpen: () => survey.current?.isOpen() ?? false,
        onCycle: deps.setPresentationCycle,
        onSurveyHandledUpTo: (id) => survey.current?.markHandledUpTo(id),
        onReturnToIdentityList: () => {
          survey.current?.closeInvitation();
          deps.setNavigation(INITIAL_NAVIGATION);
        },
      },
    });
    const petAssets = petAssetStartupWork({
      currentUid: () => latest.current.uid,
      activePet: () => activePetProfile(latest.current.view),
      applyPetMutation: applyMutation,
      onAssetRevisions: (maps) => deps.setImageRevisions(new Map(maps.images)),
    });
    return runStartupSteps(
      'main',
      startupSteps(work, {
        wellnessConfigFollower: () => startWellnessConfigFollower(),
        resourceConfigMonitor: () => {
          const monitor = startMainResourceConfig();
          pets.resourceConfigRef.current = monitor;
          return () => {
            pets.resourceConfigRef.current = null;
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
            setHydrationKey: deps.setHydrationKey,
            resetCompanionStatus: () => deps.resetCompanionStatus.current(),
          }),
      }),
    );
    // The steps start again only when what they were started with changes.
  }, [analytics, applyMutation, queue, sessionFeed, accountCache, petsFlow]);
}
