// The move-in of an account pet: it is named as the pet moving in, waits until the native cache
// holds the videos the pet window needs to show it at the versions generated, and then becomes
// the active pet. A move-in ends: a file that cannot be cached, or no progress for a long time,
// fails it and asks the user; the hold is released however it ends.
import { localArea, type StorageArea } from '../../frame/storage';
import type { CacheFailure } from '../../pet-assets/cacheObservers';
import type { GenerationApi } from '../../pet-assets/generation';
import { markPetWelcomePending } from '../../pet-assets/playback-manifest/petWelcome';
import { readPetAssetReadiness } from '../../pet-assets/readiness';
import {
  type ActiveResourceConfig,
  displayCriticalVideoSlots,
  type Species,
} from '../../pet-assets/resource-config';
import type { CacheProgress } from '../../pet-assets/schemas';
import type { PetMutationResult } from '../petMutation';
import type { MoveInFailure, MoveInPresentation, MovingPet } from './moveInPresentation';
import { type Invoke, setMoveInTarget, switchActiveUserPet } from './nativePets';

export const MOVE_IN_CHECK_MS = 3_000;
// The longest a move-in waits without one more of its videos cached or any cache progress.
export const MOVE_IN_STALL_LIMIT_MS = 5 * 60_000;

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
  // What the main window shows of the move-in; null when nothing is shown.
  onPresentation?: (presentation: MoveInPresentation | null) => void;
  // A retry: the pet's lists are reconciled with its folders and its media asked for again.
  onRetry?: (pet: MovingPet) => Promise<void>;
  sleep?: (ms: number) => Promise<void>;
  now?: () => number;
  stallLimitMs?: number;
  // Where the pet's welcome is noted; the page's local storage unless a test gives one.
  area?: StorageArea;
}

export interface DisplayProgress {
  ready: number;
  // 0 while the species' configuration is unknown.
  total: number;
}

const realSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// How many display-critical videos of the species' configuration are generated and cached at
// their latest generated version.
export async function displayMediaProgress(
  deps: MoveInDeps,
  pet: Pick<MovingPet, 'petId' | 'species'>,
): Promise<DisplayProgress> {
  const config = await deps.resourceConfig(pet.species);
  if (config === null) {
    return { ready: 0, total: 0 };
  }
  const slots = displayCriticalVideoSlots(config.resources.daily.assets);
  const state = await deps.api.listPetGenerations(pet.petId);
  const requirements = [];
  for (const slot of slots) {
    const versions = state.generatedVideos
      .filter((video) => video.slot === slot)
      .map((video) => video.version);
    if (versions.length > 0) {
      const version = Math.max(...versions);
      requirements.push({ kind: 'transition_video' as const, slot, version });
    }
  }
  if (requirements.length === 0) {
    return { ready: 0, total: slots.length };
  }
  const statuses = await (deps.readiness ?? readPetAssetReadiness)(pet.petId, requirements);
  const ready = statuses.filter((status) => status.status === 'ready').length;
  return { ready, total: slots.length };
}

const isComplete = (progress: DisplayProgress) =>
  progress.total === 0 ? false : progress.ready >= progress.total;

interface Attempt {
  pet: MovingPet;
  requestId: number;
  failure: MoveInFailure | null;
  superseded: boolean;
  lastSignOfLifeAt: number;
  wake(): void;
}

export interface MoveIns {
  // One move-in per pet at a time; asking again while it runs answers the running one.
  moveIn(pet: MovingPet): Promise<void>;
  // A cache operation of this window failed: a move-in waiting for that pet fails with it.
  cacheFailed(failure: CacheFailure): void;
  // Cache progress of this window: shown, and a reason to check at once when a file published.
  cacheProgress(progress: CacheProgress): void;
  // From the recovery dialog: a new attempt for the failed pet, once its lists are reconciled.
  retry(): Promise<void>;
  // Hides the overlay (the move-in goes on) or closes the recovery dialog.
  dismiss(): void;
}

export function createMoveIns(deps: MoveInDeps): MoveIns {
  const sleep = deps.sleep ?? realSleep;
  const now = deps.now ?? Date.now;
  const stallLimit = deps.stallLimitMs ?? MOVE_IN_STALL_LIMIT_MS;
  const running = new Map<string, Promise<void>>();
  let presented: Attempt | null = null;
  let presentation: MoveInPresentation | null = null;
  let lastRequestId = 0;
  // Larger than any earlier request of this page, and than one left by an earlier page.
  const nextRequestId = () => (lastRequestId = Math.max(lastRequestId + 1, now()));

  const show = (next: MoveInPresentation | null) => {
    presentation = next;
    deps.onPresentation?.(next);
  };
  const update = (attempt: Attempt, change: Partial<MoveInPresentation>) => {
    if (presented === attempt && presentation !== null) {
      show({ ...presentation, ...change });
    }
  };

  // The next check: after the interval, as soon as the pet data changed, or when woken.
  const nextCheck = async (attempt: Attempt) => {
    let stopListening = () => {};
    const changed = new Promise<void>((resolve) => {
      stopListening = deps.petDataChanged?.(resolve) ?? stopListening;
      attempt.wake = resolve;
    });
    try {
      await Promise.race([sleep(MOVE_IN_CHECK_MS), changed]);
    } finally {
      stopListening();
      attempt.wake = () => undefined;
    }
  };

  const waitForMedia = async (attempt: Attempt) => {
    const { pet } = attempt;
    let bestReady = -1;
    while (deps.currentUid() === pet.uid && attempt.failure === null && !attempt.superseded) {
      const progress = await displayMediaProgress(deps, pet).catch((error: unknown) => {
        console.warn(`[pets] move-in readiness of ${pet.petId} unavailable`, error);
        return null;
      });
      if (attempt.failure !== null || attempt.superseded || deps.currentUid() !== pet.uid) {
        return;
      }
      if (progress !== null && isComplete(progress)) {
        // Noted first, so the pet window finds it when it draws the pet.
        markPetWelcomePending(deps.area ?? localArea, pet.petId);
        try {
          deps.apply(await switchActiveUserPet(deps.invoke, pet.petId));
        } catch (error) {
          attempt.failure = { source: 'activation', detail: errorText(error) };
        }
        return;
      }
      if (progress !== null && progress.ready > bestReady) {
        bestReady = progress.ready;
        attempt.lastSignOfLifeAt = now();
        update(attempt, { progress });
      }
      if (now() - attempt.lastSignOfLifeAt >= stallLimit) {
        attempt.failure = { source: 'timeout', detail: null };
        return;
      }
      await nextCheck(attempt);
    }
  };

  const run = async (pet: MovingPet) => {
    if (presented !== null) {
      // A newer move-in replaces the one shown; the older one ends without its pet.
      presented.superseded = true;
      presented.wake();
    }
    const requestId = nextRequestId();
    const attempt: Attempt = {
      pet,
      requestId,
      failure: null,
      superseded: false,
      lastSignOfLifeAt: now(),
      wake: () => undefined,
    };
    presented = attempt;
    show({
      petId: pet.petId,
      name: pet.name,
      attemptId: `move-in-${requestId}`,
      phase: 'loading',
      progress: null,
      stage: null,
      failure: null,
      dismissed: false,
    });
    await setMoveInTarget(deps.invoke, pet.petId, requestId).catch((error: unknown) => {
      console.warn('[pets] failed to present the move-in', error);
    });
    try {
      await waitForMedia(attempt);
    } finally {
      await setMoveInTarget(deps.invoke, null, requestId).catch((error: unknown) => {
        console.warn('[pets] failed to release the move-in', error);
      });
    }
    if (presented !== attempt) {
      return;
    }
    if (attempt.failure !== null && deps.currentUid() === pet.uid) {
      // The failure's own words, so that a log tells which file or step it was.
      console.warn(
        `[pets] move-in of ${pet.petId} failed (${attempt.failure.source})`,
        attempt.failure.detail ?? '',
      );
      update(attempt, { phase: 'failed', failure: attempt.failure, dismissed: false });
    } else {
      presented = null;
      show(null);
    }
  };

  const moveIn = (pet: MovingPet): Promise<void> => {
    const pending = running.get(pet.petId);
    if (pending !== undefined) {
      return pending;
    }
    const started = run(pet).finally(() => running.delete(pet.petId));
    running.set(pet.petId, started);
    return started;
  };

  const loadingAttemptOf = (petId: string) =>
    presented !== null &&
    presented.pet.petId === petId &&
    presented.failure === null &&
    running.has(petId)
      ? presented
      : null;

  return {
    moveIn,
    cacheFailed(failure) {
      const attempt = loadingAttemptOf(failure.petId);
      if (attempt !== null) {
        attempt.failure = { source: 'asset_cache', detail: errorText(failure.error) };
        attempt.wake();
      }
    },
    cacheProgress(progress) {
      const attempt = loadingAttemptOf(progress.petId);
      if (attempt === null) {
        return;
      }
      attempt.lastSignOfLifeAt = now();
      update(attempt, { stage: progress.stage });
      if (progress.stage === 'publish' && progress.status === 'succeeded') {
        attempt.wake();
      }
    },
    async retry() {
      const attempt = presented;
      if (attempt === null || presentation?.phase !== 'failed' || running.has(attempt.pet.petId)) {
        return;
      }
      await deps.onRetry?.(attempt.pet).catch((error: unknown) => {
        console.error(`[move-in] pet ${attempt.pet.petId} local asset reconcile failed:`, error);
      });
      moveIn(attempt.pet).catch((error: unknown) => {
        console.error(`[pets] move-in of ${attempt.pet.petId} failed`, error);
      });
    },
    dismiss() {
      if (presentation === null) {
        return;
      }
      if (presentation.phase === 'failed') {
        presented = null;
        show(null);
      } else {
        show({ ...presentation, dismissed: true });
      }
    },
  };
}

function errorText(error: unknown): string | null {
  if (error instanceof Error && error.message !== '') {
    return error.message;
  }
  return typeof error === 'string' && error !== '' ? error : null;
}
