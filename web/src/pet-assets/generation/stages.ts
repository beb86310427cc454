// The generation of a newly set-up pet: every configured pose, then every configured video,
// each stage requested and then waited for.
import type { GenerationApi } from './api';
import type { ConfigView } from './ensure';
import { pollPetGenerations, type PollOptions, type Stage } from './poll';
import { configuredSlots, requestInBatches } from './slots';

export const GENERATION_ABORTED_RUN = 'Generation aborted.';

export type StagesOutcome = { status: 'ready' } | { status: 'incomplete'; stage: Stage; missingSlots: string[] };

export interface StagesOptions {
  retryFailed?: boolean;
  force?: boolean;
  onStage?: (stage: Stage) => void;
  // The back end accepted work for the stage (jobs that are not failed or cancelled; any job
  // when forced).
  onAccepted?: (stage: Stage, jobs: number) => void;
  poll?: Omit<PollOptions, 'signal'>;
  signal?: AbortSignal;
}

export async function runGenerationStages(
  api: GenerationApi,
  config: ConfigView,
  petId: string,
  options: StagesOptions = {},
): Promise<StagesOutcome> {
  const { retryFailed, force, signal } = options;
  for (const stage of ['poses', 'videos'] as const) {
    if (signal?.aborted) {
      throw new Error(GENERATION_ABORTED_RUN);
    }
    options.onStage?.(stage);
    const kind = stage === 'poses' ? 'pose_image' : 'transition_video';
    const fields = {
      experience: 'daily' as const,
      resourceConfigHash: config.configHash,
      desiredVideoSlots: configuredSlots(config.assets, 'transition_video'),
      ...(retryFailed === true && { retryFailed: true }),
      ...(force === true && { force: true }),
    };
    const jobs = await requestInBatches(
      configuredSlots(config.assets, kind),
      fields,
      (body) => (stage === 'poses' ? api.enqueuePoses(petId, body, signal) : api.enqueueVideos(petId, body, signal)),
      signal,
    );
    const accepted = force === true ? jobs.length : jobs.filter((job) => job.status !== 'failed' && job.status !== 'cancelled').length;
    if (accepted > 0) {
      options.onAccepted?.(stage, accepted);
    }
    const outcome = await pollPetGenerations(api, petId, config.assets, stage, { ...options.poll, signal });
    if (outcome.status === 'incomplete') {
      return { status: 'incomplete', stage, missingSlots: outcome.missingSlots };
    }
  }
  return { status: 'ready' };
}

// The failure text of a new pet's run that ended with a stage still missing slots.
export function incompleteStageMessage(outcome: Extract<StagesOutcome, { status: 'incomplete' }>): string {
  return `Configured ${outcome.stage} incomplete: ${outcome.missingSlots.join(', ')}`;
}
