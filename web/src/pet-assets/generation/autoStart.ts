// When the selected pet's generation starts by itself, and the automatic retry of a stage that
// failed for a reason worth trying again.
import { localSlotsOf, missingRequiredAssets, type ResourceAsset } from '../resource-config';
import type { Stage } from './poll';

export const AUTO_RETRY_DELAY_MS: Readonly<Record<Stage, number>> = { poses: 6_000, videos: 8_000 };

export interface AutoStartPet {
  id: string;
  source: string;
  name: string;
  sourcePhotoPaths: readonly string[];
  hasReferenceSelection: boolean;
  generatedImagePaths: readonly string[];
  generatedVideoPaths: readonly string[];
}

// What the last automatic start of each stage was made for; a stage starts again only for
// something new.
export interface LastAutoStarts {
  poses: string | null;
  videos: string | null;
}

export interface AutoStart {
  stage: Stage;
  // Remember it in `LastAutoStarts` when the stage is started.
  key: string;
}

export function autoStartStage(
  pet: AutoStartPet,
  assets: readonly ResourceAsset[],
  last: LastAutoStarts,
): AutoStart | null {
  if (pet.source === 'user' && pet.name.trim() === '') {
    return null;
  }
  const eligible =
    (pet.source === 'user' || pet.source === 'adopted') &&
    pet.sourcePhotoPaths.length > 0 &&
    (pet.hasReferenceSelection || pet.generatedImagePaths.length > 0 || pet.generatedVideoPaths.length > 0);
  if (!eligible) {
    return null;
  }
  const local = localSlotsOf(pet);
  const poses = assets.filter((asset) => asset.kind === 'pose_image');
  const videos = assets.filter((asset) => asset.kind === 'transition_video');
  const posesReady = missingRequiredAssets(poses, local.poses, []).ready;
  if (!posesReady) {
    const key = JSON.stringify([pet.id, pet.sourcePhotoPaths.join('\n')]);
    return key === last.poses ? null : { stage: 'poses', key };
  }
  if (!missingRequiredAssets(videos, [], local.videos).ready) {
    const key = JSON.stringify([pet.id, pet.generatedImagePaths]);
    return key === last.videos ? null : { stage: 'videos', key };
  }
  return null;
}

export interface AutoRetryDeps {
  // Whether the pet still needs the stage when the delay has passed.
  stillNeeded: (petId: string, stage: Stage) => boolean;
  clearError: (petId: string, stage: Stage) => void;
  start: (petId: string, stage: Stage) => void;
}

export interface AutoRetry {
  // Called when a retryable error of the stage was shown.
  errorShown(petId: string, stage: Stage): void;
  cancel(petId: string): void;
  stop(): void;
}

export function createAutoRetry(deps: AutoRetryDeps): AutoRetry {
  const timers = new Map<string, ReturnType<typeof setTimeout>>();
  const keyOf = (petId: string, stage: Stage) => JSON.stringify([petId, stage]);
  return {
    errorShown(petId, stage) {
      const key = keyOf(petId, stage);
      clearTimeout(timers.get(key));
      timers.set(
        key,
        setTimeout(() => {
          timers.delete(key);
          if (deps.stillNeeded(petId, stage)) {
            deps.clearError(petId, stage);
            deps.start(petId, stage);
          }
        }, AUTO_RETRY_DELAY_MS[stage]),
      );
    },
    cancel(petId) {
      for (const stage of ['poses', 'videos'] as const) {
        const key = keyOf(petId, stage);
        clearTimeout(timers.get(key));
        timers.delete(key);
      }
    },
    stop() {
      for (const timer of timers.values()) {
        clearTimeout(timer);
      }
      timers.clear();
    },
  };
}
