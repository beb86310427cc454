// The generation of a pet just set up: every configured pose, then every configured video, with
// each finished result handed to the native cache as soon as a read of the state shows it (the
// videos the pet window needs first). Answers once the back end accepted the first stage; the
// rest runs on and reports its end to the log.
import {
  cacheGeneratedResults,
  type GeneratedGroup,
} from '../../pet-assets/cacheGeneratedResults';
import { createConfirmationTable } from '../../pet-assets/confirmationTable';
import {
  cachedSlots,
  type GenerationApi,
  type GenerationState,
  incompleteStageMessage,
  runGenerationStages,
} from '../../pet-assets/generation';
import { type ActiveResourceConfig, displayCriticalVideoSlots } from '../../pet-assets/resource-config';
import type { PetMutationResult } from '../petMutation';

// A new pet's owner watches its setup, so its state is read more often than the background
// refresh reads it.
export const NEW_PET_POLL_MS = 5_000;

export interface NewPetGenerationDeps {
  api: GenerationApi;
  apply(result: PetMutationResult): void;
  cacheResults?: typeof cacheGeneratedResults;
  pollIntervalMs?: number;
}

export interface NewPetGeneration {
  // Settles once the first stage was accepted, or with the failure that stopped it before.
  started: Promise<void>;
  finished: Promise<void>;
}

export function startNewPetGeneration(
  deps: NewPetGenerationDeps,
  uid: string,
  petId: string,
  config: ActiveResourceConfig,
): NewPetGeneration {
  const cache = deps.cacheResults ?? cacheGeneratedResults;
  const table = createConfirmationTable();
  const assets = config.resources.daily.assets;
  const { poses, videos } = cachedSlots(config);
  const display = new Set(displayCriticalVideoSlots(assets));

  const cacheState = async (state: GenerationState) => {
    const groups: GeneratedGroup[] = [
      { kind: 'transition_video', results: state.generatedVideos.filter((video) => display.has(video.slot)) },
      { kind: 'pose_image', results: state.generatedPoses.filter((pose) => poses.has(pose.slot)) },
      {
        kind: 'transition_video',
        results: state.generatedVideos.filter((video) => videos.has(video.slot) && !display.has(video.slot)),
      },
    ];
    for (const group of groups) {
      if (group.results.length === 0) {
        continue;
      }
      // A failed download is tried again on the next read.
      try {
        const result = await cache(petId, group, table, { accountUid: uid });
        if (result !== null) {
          deps.apply(result);
        }
      } catch (error) {
        console.error(`[pets] new pet ${petId} ${group.kind} cache failed:`, error);
      }
    }
  };

  let accepted: () => void = () => undefined;
  const started = new Promise<void>((resolve) => {
    accepted = resolve;
  });
  const finished = runGenerationStages(deps.api, { configHash: config.configHash, assets }, petId, {
    onAccepted: () => accepted(),
    poll: { intervalMs: deps.pollIntervalMs ?? NEW_PET_POLL_MS, onUpdate: cacheState },
  }).then((outcome) => {
    if (outcome.status === 'incomplete') {
      throw new Error(incompleteStageMessage(outcome));
    }
  });
  // Whichever comes first: the first accepted stage, or the end of the run.
  return { started: Promise.race([started, finished]), finished };
}
