// Requests only what a pet still lacks: configured assets without a result, whose slot no job
// covers and, for videos, whose dependencies are all generated.
import type { ResourceAsset } from '../resource-config';
import type { GenerationApi } from './api';
import type { GenerationState, Job } from './schemas';
import { configuredSlots, requestInBatches } from './slots';

export type Experience = 'daily' | 'wellness';

export interface ConfigView {
  configHash: string;
  assets: readonly ResourceAsset[];
}

function sameSet(a: readonly string[], b: readonly string[]): boolean {
  const left = new Set(a);
  const right = new Set(b);
  return left.size === right.size && [...left].every((item) => right.has(item));
}

// Queued, running and finished jobs cover their slot; a failed or cancelled one only when it
// was asked for under this very configuration, so that a changed configuration asks again.
export function jobCovers(job: Job, config: ConfigView, experience: Experience): boolean {
  if (job.status === 'queued' || job.status === 'running' || job.status === 'succeeded') {
    return true;
  }
  const provider = job.providerConfig;
  return (
    provider?.resourceConfigHash === config.configHash &&
    (provider.resourceConfigExperience == null || provider.resourceConfigExperience === experience) &&
    provider.desiredVideoSlots != null &&
    sameSet(provider.desiredVideoSlots, configuredSlots(config.assets, 'transition_video'))
  );
}

export function generatedAssetIds(state: GenerationState): Set<string> {
  return new Set([
    ...state.generatedPoses.map((pose) => `pose:${pose.slot}`),
    ...state.generatedVideos.map((video) => `video:${video.slot}`),
  ]);
}

export interface EnsureResult {
  requested: number;
  missing: number;
  complete: boolean;
}

export async function ensurePetGenerations(
  api: GenerationApi,
  config: ConfigView,
  experience: Experience,
  petId: string,
  state: GenerationState,
  signal?: AbortSignal,
): Promise<EnsureResult> {
  const generated = generatedAssetIds(state);
  const missing = config.assets.filter((asset) => !generated.has(asset.assetId));
  const covered = (asset: ResourceAsset) =>
    state.jobs.some(
      (job) => job.kind === asset.kind && job.slot === asset.slot && jobCovers(job, config, experience),
    );
  const poses = missing.filter((asset) => asset.kind === 'pose_image' && !covered(asset));
  const videos = missing.filter(
    (asset) =>
      asset.kind === 'transition_video' &&
      !covered(asset) &&
      asset.dependencies.every((dependency) => generated.has(dependency)),
  );
  const fields = {
    experience,
    resourceConfigHash: config.configHash,
    desiredVideoSlots: configuredSlots(config.assets, 'transition_video'),
  };
  let requested = (
    await requestInBatches(
      poses.map((asset) => asset.slot),
      fields,
      (body) => api.enqueuePoses(petId, body, signal),
      signal,
    )
  ).length;
  if (!signal?.aborted) {
    requested += (
      await requestInBatches(
        videos.map((asset) => asset.slot),
        fields,
        (body) => api.enqueueVideos(petId, body, signal),
        signal,
      )
    ).length;
  }
  return { requested, missing: missing.length, complete: missing.length === 0 };
}
