// Waits for one stage of a pet's generation: reads the state, hands it on, and waits for a
// notice or the poll interval until every desired slot has a result or nothing is left running.
import { RESOURCE_REFRESH_INTERVALS } from '../../frame/resources';
import type { ResourceAsset } from '../resource-config';
import type { GenerationApi } from './api';
import type { GenerationState, Job } from './schemas';
import { configuredSlots, type MediaKind } from './slots';

export const POLL_INTERVAL_MS = RESOURCE_REFRESH_INTERVALS.generations;
export const POLLING_ABORTED = 'Generation polling aborted.';

export type Stage = 'poses' | 'videos';

export function stageKind(stage: Stage): MediaKind {
  return stage === 'poses' ? 'pose_image' : 'transition_video';
}

export type PollOutcome = { status: 'ready' } | { status: 'incomplete'; missingSlots: string[] };

export interface PollOptions {
  intervalMs?: number;
  // Waits until no desired job is queued or running, and counts a slot whose last job failed or
  // was cancelled as missing even when an older result exists.
  waitForDesiredJobsToSettle?: boolean;
  onUpdate?: (state: GenerationState) => void | Promise<void>;
  signal?: AbortSignal;
}

// The last job of each slot of the kind, by list order (the back end lists them as made).
function lastJobs(jobs: readonly Job[], kind: MediaKind): Map<string, Job> {
  const last = new Map<string, Job>();
  for (const job of jobs) {
    if (job.kind === kind) {
      last.set(job.slot, job);
    }
  }
  return last;
}

export function stageProgress(state: GenerationState, kind: MediaKind, desired: readonly string[], settle: boolean) {
  const active = new Set(
    state.jobs
      .filter((job) => job.kind === kind && (job.status === 'queued' || job.status === 'running'))
      .map((job) => job.slot),
  );
  const results = kind === 'pose_image' ? state.generatedPoses : state.generatedVideos;
  const done = new Set(results.map((result) => result.slot));
  const last = lastJobs(state.jobs, kind);
  const missing = desired
    .filter((slot) => {
      if (!done.has(slot)) {
        return true;
      }
      const status = last.get(slot)?.status;
      return settle && (status === 'failed' || status === 'cancelled');
    })
    .sort();
  return { activeSlots: desired.filter((slot) => active.has(slot)), missing };
}

export async function pollPetGenerations(
  api: GenerationApi,
  petId: string,
  assets: readonly ResourceAsset[],
  stage: Stage,
  options: PollOptions = {},
): Promise<PollOutcome> {
  const { intervalMs = POLL_INTERVAL_MS, waitForDesiredJobsToSettle = false, onUpdate, signal } = options;
  const kind = stageKind(stage);
  const desired = configuredSlots(assets, kind);
  for (;;) {
    if (signal?.aborted) {
      throw new Error(POLLING_ABORTED);
    }
    const revision = api.revision(petId);
    const state = await cancellable(api.listPetGenerations(petId, signal), signal);
    await onUpdate?.(state);
    const { activeSlots, missing } = stageProgress(state, kind, desired, waitForDesiredJobsToSettle);
    const waiting = waitForDesiredJobsToSettle
      ? activeSlots.length > 0
      : missing.some((slot) => activeSlots.includes(slot));
    if (!waiting) {
      if (missing.length === 0) {
        return { status: 'ready' };
      }
      return { status: 'incomplete', missingSlots: missing };
    }
    await cancellable(api.wait(petId, revision, intervalMs, signal), signal);
  }
}

// A read or wait that ends because the poll was cancelled ends the poll with its own text.
async function cancellable<T>(step: Promise<T>, signal: AbortSignal | undefined): Promise<T> {
  try {
    return await step;
  } catch (error) {
    throw signal?.aborted ? new Error(POLLING_ABORTED) : error;
  }
}
