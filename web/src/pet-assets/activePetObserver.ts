// Keeps the active pet's override path lists in line with its folders while an account is
// signed in: one reconciliation, then the next 5000 ms after it ended.
import { reconcilePetAssetPaths } from './reconcile';
import type { PetMutationResult } from './schemas';

export const ACTIVE_PET_RECONCILE_INTERVAL_MS = 5000;

export interface ObservedPet {
  id: string;
  serverId?: string | null;
  source: string;
  generatedImagePaths: readonly string[];
  generatedVideoPaths: readonly string[];
}

export interface ActivePetObserverOptions {
  currentUid: () => string | null;
  activePet: () => ObservedPet | null;
  apply: (result: PetMutationResult) => void;
  reconcile?: typeof reconcilePetAssetPaths;
}

function isServerPet(pet: ObservedPet): boolean {
  return (
    (pet.source === 'user' || pet.source === 'adopted') &&
    pet.serverId !== undefined &&
    pet.serverId !== null &&
    pet.serverId !== ''
  );
}

// Answers the function that stops the observer; an attempt under way is aborted.
export function startActivePetAssetObserver(options: ActivePetObserverOptions): () => void {
  const reconcile = options.reconcile ?? reconcilePetAssetPaths;
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let attempt: AbortController | null = null;

  const schedule = () => {
    if (!stopped) {
      timer = setTimeout(() => void run(), ACTIVE_PET_RECONCILE_INTERVAL_MS);
    }
  };

  const run = async () => {
    timer = null;
    const uid = options.currentUid();
    const pet = options.activePet();
    if (uid === null || pet === null || !isServerPet(pet)) {
      schedule();
      return;
    }
    const controller = new AbortController();
    attempt = controller;
    try {
      const result = await reconcile(pet.id, pet.generatedImagePaths, pet.generatedVideoPaths, {
        accountUid: uid,
        signal: controller.signal,
      });
      // A result for a pet or account that is no longer current is left unapplied.
      const stillCurrent =
        !controller.signal.aborted &&
        options.activePet()?.id === pet.id &&
        options.currentUid() === uid;
      if (result !== null && stillCurrent) {
        options.apply(result);
      }
    } catch (error) {
      if (!controller.signal.aborted) {
        console.error(`[active-pet-observer] pet ${pet.id} asset reconcile failed:`, error);
      }
    } finally {
      attempt = null;
    }
    schedule();
  };

  void run();
  return () => {
    stopped = true;
    if (timer !== null) {
      clearTimeout(timer);
    }
    attempt?.abort();
  };
}
