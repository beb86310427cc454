// The pet and screensaver windows' share of the start-up work every App surface runs: it
// follows the settings, loads the session's account pet cache (the session comes from the main
// window), follows the cache's publications, keeps the active pet's media paths in line with
// its folders and, in the pet window, loads the wellness configuration.
import { invoke } from '../../frame/bridge';
import { type PetAssetStartupContext, petAssetStartupWork } from '../../pet-assets';
import { followSettings } from '../../main/followSettings';
import { type SessionFeed, startPetCacheHydration } from '../../main/petCacheHydration';
import type { PetMutationResult } from '../../main/petMutation';
import { createAccountCache } from '../../main/pets/accountCache';
import type { SettingsView } from '../../main/settingsView';
import {
  type Cleanup,
  runStartupSteps,
  type SurfaceKind,
  startupSteps,
  type StartupWork,
} from '../../main/startupTasks';
import { startWellnessConfigFollower } from '../../wellness/config';
import { pageScreensaverMirror } from '../../wellness/stateMirror';

export interface PetSurfaceContext {
  session: SessionFeed;
  // The active pet with its current media paths, or null; read whenever it matters.
  activePet: PetAssetStartupContext['activePet'];
  // A pet mutation result for the session's account: a change event, the cache as loaded, or
  // a reconciliation's answer.
  applyMutation(result: PetMutationResult): void;
  // The start-up read of the settings, when no change event overtook it.
  applyRead(view: SettingsView): void;
  markLoaded(): void;
  onAssetRevisions: NonNullable<PetAssetStartupContext['onAssetRevisions']>;
}

// Steps of the main window only; runStartupSteps never starts them here.
const mainWindowOnly: StartupWork = () => undefined;

// Only the main window reaches the back end for the account's pets.
function noBackEnd(): Promise<never> {
  return Promise.reject(new Error('only the main window reads the account from the back end'));
}

export type OverlaySurface = Exclude<SurfaceKind, 'main'>;

export function startPetSurface(
  context: PetSurfaceContext,
  surface: OverlaySurface = 'pet',
): Cleanup {
  const currentUid = () => context.session.current().uid;
  const accountCache = createAccountCache({
    invoke: (command, args) => invoke<unknown>(command, args),
    send: noBackEnd,
    apply: context.applyMutation,
  });
  const assets = petAssetStartupWork({
    currentUid,
    activePet: context.activePet,
    applyPetMutation: context.applyMutation,
    onAssetRevisions: context.onAssetRevisions,
  });
  const steps = startupSteps(
    {
      skillAndAskRelays: mainWindowOnly,
      heartbeatDrainTriggers: mainWindowOnly,
      presentationAndSurveys: mainWindowOnly,
      followSettings: () => {
        const follower = followSettings({
          currentUid,
          applyChange: context.applyMutation,
          applyRead: context.applyRead,
          markLoaded: context.markLoaded,
          screensaver: pageScreensaverMirror(),
        });
        return () => follower.stop();
      },
      // The page's identity session already follows the interface locale in these windows.
      identityServiceLocale: () => undefined,
      // Presence is evaluated by the view as the settings change; only the main window counts
      // alive days.
      companionPresence: () => undefined,
    },
    {
      wellnessConfigFollower: () => startWellnessConfigFollower(),
      petCacheHydration: (surface) =>
        startPetCacheHydration(surface, {
          session: context.session,
          cache: accountCache,
          setHydrationKey: () => undefined,
          resetCompanionStatus: () => undefined,
        }),
      petAssetRevisionFollower: assets.petAssetRevisionFollower,
      petAssetReconciliation: assets.petAssetReconciliation,
    },
  );
  return runStartupSteps(surface, steps);
}
