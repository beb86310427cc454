// The start-up steps of this package, shaped for the shell's step list: each takes the surface
// it runs on and answers what stops it.
import { type ActivePetObserverOptions, startActivePetAssetObserver } from './activePetObserver';
import { type MainResourceConfigOptions, startMainResourceConfig } from './resource-config';
import { type RevisionMaps, startPetAssetRevisionFollower } from './revisionFollower';

type Surface = 'main' | 'pet' | 'screensaver';
type Step = (surface: Surface) => () => void;

export interface PetAssetStartupContext {
  // The signed-in account's uid, or null; read whenever it matters.
  currentUid: () => string | null;
  // The surface's active pet with its current override lists, or null.
  activePet: ActivePetObserverOptions['activePet'];
  // Applies a pet mutation result that reconciliation answered.
  applyPetMutation: ActivePetObserverOptions['apply'];
  // The revision maps changed; the surface hands the new versions to its media.
  onAssetRevisions?: (maps: RevisionMaps) => void;
  resourceConfig?: MainResourceConfigOptions;
}

export interface PetAssetStartupWork {
  resourceConfigMonitor: Step;
  petAssetRevisionFollower: Step;
  petAssetReconciliation: Step;
}

export function petAssetStartupWork(context: PetAssetStartupContext): PetAssetStartupWork {
  return {
    resourceConfigMonitor: () => startMainResourceConfig(context.resourceConfig).stop,
    petAssetRevisionFollower: () =>
      startPetAssetRevisionFollower({
        currentUid: context.currentUid,
        onChange: context.onAssetRevisions,
      }).stop,
    petAssetReconciliation: () =>
      startActivePetAssetObserver({
        currentUid: context.currentUid,
        activePet: context.activePet,
        apply: context.applyPetMutation,
      }),
  };
}
