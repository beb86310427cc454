// The move-in of an account pet: it is named as the pet moving in, waits until the native cache
// holds the videos the pet window needs to show it at the versions generated, and then becomes
// the active pet. The hold is released however the move-in ends.
import type { GenerationApi } from '../../pet-assets/generation';
import { readPetAssetReadiness } from '../../pet-assets/readiness';
import {
  type ActiveResourceConfig,
  displayCriticalVideoSlots,
  type Species,
} from '../../pet-assets/resource-config';
import type { PetMutationResult } from '../petMutation';
import { type Invoke, setMoveInTarget, switchActiveUserPet } from './nativePets';

export const MOVE_IN_CHECK_MS = 3_000;

export interface MoveInDeps {
  invoke: Invoke;
  currentUid(): string | null;
  apply(result: PetMutationResult): void;
  api: Pick<GenerationApi, 'listPetGenerations'>;
  resourceConfig(species: Species): Promise<ActiveResourceConfig | null>;
  readiness?: typeof readPetAssetReadiness;
  // The account's pet data changed (a file was published, say): a reason to check at once.
  // Answers the function that stops listening.
  petDataChanged?: (listener: () => void) => () => void;
  sleep?: (ms: number) => Promise<void>;
  now?: () => number;
}

export interface MovingPet {
  uid: string;
  petId: string;
  species: Species;
}

const realSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// Whether every display-critical video of the species' configuration is generated and cached at
// its latest generated version.
export async function displayMediaReady(deps: MoveInDeps, pet: MovingPet): Promise<boolean> {
  const config = await deps.resourceConfig(pet.species);
  if (config === null) {
    return false;
  }
  const slots = displayCriticalVideoSlots(config.resources.daily.assets);
  if (slots.length === 0) {
    return true;
  }
  const state = await deps.api.listPetGenerations(pet.petId);
  const requirements = [];
  for (const slot of slots) {
    const versions = state.generatedVideos.filter((video) => video.slot === slot).map((video) => video.version);
    if (versions.length === 0) {
      return false;
    }
    requirements.push({ kind: 'transition_video' as const, slot, version: Math.max(...versions) });
  }
  const statuses = await (deps.readiness ?? readPetAssetReadiness)(pet.petId, requirements);
  return statuses.every((status) => status.status === 'ready');
}

export function createMoveIns(deps: MoveInDeps) {
  const sleep = deps.sleep ?? realSleep;
  const now = deps.now ?? Date.now;
  // The next check: after the interval, or as soon as the pet data changed.
  const nextCheck = async () => {
    let stopListening = () => {};
    const changed = new Promise<void>((resolve) => {
      stopListening = deps.petDataChanged?.(resolve) ?? stopListening;
    });
    try {
      await Promise.race([sleep(MOVE_IN_CHECK_MS), changed]);
    } finally {
      stopListening();
    }
  };
  const running = new Map<string, Promise<void>>();
  let lastRequestId = 0;
  // Larger than any earlier request of this page, and than one left by an earlier page.
  const nextRequestId = () => (lastRequestId = Math.max(lastRequestId + 1, now()));

  const run = async (pet: MovingPet) => {
    const requestId = nextRequestId();
    await setMoveInTarget(deps.invoke, pet.petId, requestId).catch((error: unknown) => {
      console.warn('[pets] failed to present the move-in', error);
    });
    try {
      while (deps.currentUid() === pet.uid) {
        const ready = await displayMediaReady(deps, pet).catch((error: unknown) => {
          console.warn(`[pets] move-in readiness of ${pet.petId} unavailable`, error);
          return false;
        });
        if (ready) {
          if (deps.currentUid() === pet.uid) {
            deps.apply(await switchActiveUserPet(deps.invoke, pet.petId));
          }
          return;
        }
        await nextCheck();
      }
    } finally {
      await setMoveInTarget(deps.invoke, null, requestId).catch((error: unknown) => {
        console.warn('[pets] failed to release the move-in', error);
      });
    }
  };

  return {
    // One move-in per pet at a time; asking again while it runs answers the running one.
    moveIn(pet: MovingPet): Promise<void> {
      const pending = running.get(pet.petId);
      if (pending !== undefined) {
        return pending;
      }
      const started = run(pet).finally(() => running.delete(pet.petId));
      running.set(pet.petId, started);
      return started;
    },
  };
}
