// What a pet's view shows of its generation: per kind, the configured slots' jobs by status.
import type { ResourceAsset } from '../resource-config';
import type { GenerationState } from './schemas';
import type { MediaKind } from './slots';

export interface JobCounts {
  queued: number;
  running: number;
  succeeded: number;
  failed: number;
}

export interface GenerationSummary {
  poses: JobCounts;
  videos: JobCounts;
  updatedAtMs: number;
}

function countsOf(state: GenerationState, assets: readonly ResourceAsset[], kind: MediaKind): JobCounts {
  const slots = new Set(assets.filter((asset) => asset.kind === kind).map((asset) => asset.slot));
  const counts: JobCounts = { queued: 0, running: 0, succeeded: 0, failed: 0 };
  for (const job of state.jobs) {
    if (job.kind === kind && slots.has(job.slot) && job.status !== 'cancelled') {
      counts[job.status] += 1;
    }
  }
  return counts;
}

export function generationSummary(
  state: GenerationState,
  assets: readonly ResourceAsset[],
  nowMs: number,
): GenerationSummary {
  return {
    poses: countsOf(state, assets, 'pose_image'),
    videos: countsOf(state, assets, 'transition_video'),
    updatedAtMs: nowMs,
  };
}

// The sweep asks again at once when this changes: the configuration, every job's kind, slot and
// status, and every result's slot and version.
export function petStateKey(configHash: string, state: GenerationState): string {
  const parts = [
    configHash,
    ...state.jobs.map((job) => `${job.kind}:${job.slot}:${job.status}`),
    ...state.generatedPoses.map((pose) => `pose:${pose.slot}:${pose.version}`),
    ...state.generatedVideos.map((video) => `video:${video.slot}:${video.version}`),
  ];
  return parts.sort().join('|');
}
