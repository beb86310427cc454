// The pet window's copy of the settings and of the account's pet cache, kept by its share of
// the start-up work: the settings and their changes, the session's account cache (loaded once
// the main window told this window who is signed in), and the cache's publications.
import { useCallback, useEffect, useRef, useState } from 'react';

import { type AuthSessionController, pageAuthSession, useAuthSession } from '../../frame/auth';
import { assetRefreshVersion, type RevisionMaps } from '../../pet-assets';
import { createCompanionPresenceTracker } from '../../main/companionPresence';
import {
  applyPetMutation,
  type PetMutationResult,
  type ShellPetState,
  withAccountPets,
} from '../../main/petMutation';
import { DEFAULT_SETTINGS_VIEW, type SettingsView } from '../../main/settingsView';
import { useSessionFeed } from '../../main/useSessionFeed';
import { track } from '../../frame/analytics';
import { type ActiveResourceConfig, displayCriticalVideoSlots } from '../../pet-assets/resource-config';
import { type ActivePet, activePetOf } from './activePet';
import { type OverlaySurface, startPetSurface } from './petSurface';
import { usePetResourceConfig } from './usePetResourceConfig';

export interface PetSurface {
  readonly view: SettingsView;
  readonly activePet: ActivePet | null;
  // Counts the pet mutations applied after the first read: each is a reason to report again.
  readonly mutations: number;
  // The active pet's latest video publication, for its media addresses (0: none yet).
  readonly videoRevision: number;
  // The signed-in account, or null.
  readonly accountUid: string | null;
  // The active pet's species configuration, once the window has one.
  readonly resourceConfig: ActiveResourceConfig | null;
}

const INITIAL_STATE: ShellPetState = {
  view: DEFAULT_SETTINGS_VIEW,
  cache: null,
  wellness: {
    enabled: DEFAULT_SETTINGS_VIEW.wellnessEnabled,
    frequency: DEFAULT_SETTINGS_VIEW.wellnessFrequency,
  },
};

const ANALYTICS = { track, flushAnalytics: () => Promise.resolve() };

// `session` is the page's identity session unless a test gives one; `surface` the window.
export function usePetSurface(
  session: AuthSessionController | null = pageAuthSession(),
  surface: OverlaySurface = 'pet',
): PetSurface {
  const auth = useAuthSession({}, session);
  const uid = auth.authSession?.uid ?? null;
  const feed = useSessionFeed(auth.authReady, uid);
  const [state, setState] = useState(INITIAL_STATE);
  const [mutations, setMutations] = useState(0);
  const [loaded, setLoaded] = useState(false);
  const [videoRevisions, setVideoRevisions] = useState<ReadonlyMap<string, number>>(new Map());

  // The species' configuration names the videos the display needs; without one, the built-in
  // stage-one set.
  // Only the pet window is sent the configurations.
  const config = usePetResourceConfig(
    surface === 'pet' ? (activePetOf(state.view)?.species ?? null) : null,
  );
  const activePet = activePetOf(
    state.view,
    config === null ? undefined : displayCriticalVideoSlots(config.resources.daily.assets),
  );
  const latest = useRef({ uid, activePet });
  latest.current = { uid, activePet };

  const applyMutation = useCallback((result: PetMutationResult) => {
    if (result.accountUid !== latest.current.uid) {
      return;
    }
    setState((current) => applyPetMutation(current, result, result.accountUid));
    setMutations((count) => count + 1);
  }, []);

  useEffect(
    () =>
      startPetSurface(
        {
          session: feed,
          activePet: () => latest.current.activePet?.profile ?? null,
          applyMutation,
          applyRead: (view) =>
            setState((current) => ({ ...current, view: withAccountPets(view, current.cache) })),
          markLoaded: () => setLoaded(true),
          onAssetRevisions: (maps: RevisionMaps) => setVideoRevisions(new Map(maps.videos)),
        },
        surface,
      ),
    [feed, applyMutation, surface],
  );

  const presence = useRef(createCompanionPresenceTracker(ANALYTICS, Date.now));
  useEffect(() => {
    if (loaded) {
      presence.current.evaluate(state.view);
    }
  }, [loaded, state.view]);

  return {
    view: state.view,
    activePet,
    mutations,
    videoRevision: assetRefreshVersion(videoRevisions, activePet?.petId ?? null),
    accountUid: uid,
    resourceConfig: config,
  };
}
