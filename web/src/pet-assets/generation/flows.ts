// The user's generation flows on the selected pet: generate its poses, generate its videos, and
// regenerate one pose or video. Each keeps the pet's view state and shows its errors there.
import { cacheGeneratedResults, type GeneratedGroup } from '../cacheGeneratedResults';
import { type ConfirmationTable, createConfirmationTable } from '../confirmationTable';
import type { ActiveResourceConfig, ResourceAsset } from '../resource-config';
import { PetGenerationApiError } from '../reference/apiError';
import type { PetMutationResult } from '../schemas';
import type { GenerationApi } from './api';
import { ensurePetGenerations } from './ensure';
import { pollPetGenerations, type Stage } from './poll';
import type { GenerationState } from './schemas';
import { configuredSlots, dailyAssets, slotNumber } from './slots';
import { type GenerationSummary, generationSummary } from './summary';

export const SIGN_IN_TO_GENERATE = 'Sign in again before generating pet resources.';
export const SIGN_IN_TO_REGENERATE = 'Sign in again before regenerating pet resources.';
export const CONFIG_NOT_AVAILABLE = 'The latest pet resource configuration is not available yet.';

export interface PetGenerationView {
  isGeneratingImages: boolean;
  isGeneratingVideos: boolean;
  imageError: string | null;
  videoError: string | null;
  referenceError: string | null;
  regeneratingImageNumber: number | null;
  regeneratingVideoNumber: number | null;
  summary: GenerationSummary | null;
}

export const EMPTY_GENERATION_VIEW: PetGenerationView = {
  isGeneratingImages: false,
  isGeneratingVideos: false,
  imageError: null,
  videoError: null,
  referenceError: null,
  regeneratingImageNumber: null,
  regeneratingVideoNumber: null,
  summary: null,
};

export interface FlowPet {
  id: string;
  source: string;
  species: string | null;
}

export interface FlowDeps {
  api: GenerationApi;
  accountUid: () => string | null;
  configFor: (species: string) => ActiveResourceConfig | null;
  updateView: (petId: string, change: Partial<PetGenerationView>) => void;
  apply: (result: PetMutationResult) => void;
  recheckConfig: (species: string) => void;
  // Called after generated videos changed the pet's media, unless its setup overlay is open.
  showPet?: (petId: string) => void;
  setupOverlayOpenFor?: (petId: string) => boolean;
  cacheResults?: typeof cacheGeneratedResults;
  now?: () => number;
}

export type FlowOutcome =
  | { status: 'done' }
  | { status: 'failed'; message: string; retryable: boolean };

// Thrown by a flow for errors that must not be retried on their own.
class FinalError extends Error {}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// A request error is worth another automatic try when the configuration was stale or the
// back end did not refuse the request as such.
function requestRetryable(error: unknown): boolean {
  if (error instanceof PetGenerationApiError) {
    return error.staleConfig || !error.clientError;
  }
  return true;
}

export function createGenerationFlows(deps: FlowDeps) {
  const cache = deps.cacheResults ?? cacheGeneratedResults;
  const now = deps.now ?? Date.now;
  const tables = new Map<string, ConfirmationTable>();
  const tableOf = (petId: string) => {
    let table = tables.get(petId);
    if (table === undefined) {
      table = createConfirmationTable();
      tables.set(petId, table);
    }
    return table;
  };

  const prerequisites = (pet: FlowPet, regenerate: boolean) => {
    const uid = deps.accountUid();
    if ((pet.source !== 'user' && pet.source !== 'adopted') || uid === null) {
      throw new FinalError(regenerate ? SIGN_IN_TO_REGENERATE : SIGN_IN_TO_GENERATE);
    }
    const config = pet.species === 'cat' || pet.species === 'dog' ? deps.configFor(pet.species) : null;
    if (config === null) {
      throw new FinalError(CONFIG_NOT_AVAILABLE);
    }
    return { uid, config };
  };

  // Caches the stage's results of one update; an update whose results all fail fails the flow.
  const cacheUpdate = async (pet: FlowPet, uid: string, state: GenerationState, assets: readonly ResourceAsset[], stage: Stage, only?: string) => {
    const ids = new Set(assets.map((asset) => asset.assetId));
    const group: GeneratedGroup =
      stage === 'poses'
        ? { kind: 'pose_image', results: state.generatedPoses.filter((p) => ids.has(`pose:${p.slot}`) && (only === undefined || p.slot === only)) }
        : { kind: 'transition_video', results: state.generatedVideos.filter((v) => ids.has(`video:${v.slot}`) && (only === undefined || v.slot === only)) };
    const result = await cache(pet.id, group, tableOf(pet.id), { accountUid: uid });
    if (result !== null) {
      deps.apply(result);
    }
    return result;
  };

  const generate = async (pet: FlowPet, stage: Stage, signal?: AbortSignal): Promise<FlowOutcome> => {
    const flag = stage === 'poses' ? 'isGeneratingImages' : 'isGeneratingVideos';
    const errorField = stage === 'poses' ? 'imageError' : 'videoError';
    const kind = stage === 'poses' ? 'pose_image' : 'transition_video';
    let species: string | null = pet.species;
    deps.updateView(pet.id, { [flag]: true, [errorField]: null });
    try {
      const { uid, config } = prerequisites(pet, false);
      species = config.species;
      const assets = dailyAssets(config);
      let state = await deps.api.listPetGenerations(pet.id, signal);
      await ensurePetGenerations(deps.api, { configHash: config.configHash, assets }, 'daily', pet.id, state, signal);
      let changed: PetMutationResult | null = null;
      const outcome = await pollPetGenerations(deps.api, pet.id, assets, stage, {
        signal,
        onUpdate: async (update) => {
          state = update;
          deps.updateView(pet.id, { summary: generationSummary(update, assets, now()) });
          changed = (await cacheUpdate(pet, uid, update, assets, stage)) ?? changed;
        },
      });
      const configured = new Set(configuredSlots(assets, kind));
      const failedJobs = state.jobs.filter(
        (job) => job.kind === kind && configured.has(job.slot) && (job.status === 'failed' || job.status === 'cancelled'),
      );
      if (stage === 'videos' && changed !== null && !(deps.setupOverlayOpenFor?.(pet.id) ?? false)) {
        deps.showPet?.(pet.id);
      }
      if (failedJobs.length > 0) {
        throw new FinalError(failedJobs.map((job) => `${job.slot}: ${job.errorMessage ?? 'failed'}`).join(' | '));
      }
      if (outcome.status === 'incomplete') {
        const what = stage === 'poses' ? 'pose' : 'video';
        throw new FinalError(`Missing configured ${what} resources: ${outcome.missingSlots.join(', ')}`);
      }
      return { status: 'done' };
    } catch (error) {
      const message = messageOf(error);
      deps.updateView(pet.id, { [errorField]: message });
      if (error instanceof PetGenerationApiError && error.staleConfig && species !== null) {
        deps.recheckConfig(species);
      }
      return { status: 'failed', message, retryable: !(error instanceof FinalError) && requestRetryable(error) };
    } finally {
      deps.updateView(pet.id, { [flag]: false });
    }
  };

  const regenerate = async (pet: FlowPet, stage: Stage, number: number, signal?: AbortSignal): Promise<FlowOutcome> => {
    const kind = stage === 'poses' ? 'pose_image' : 'transition_video';
    const errorField = stage === 'poses' ? 'imageError' : 'videoError';
    const numberField = stage === 'poses' ? 'regeneratingImageNumber' : 'regeneratingVideoNumber';
    const what = stage === 'poses' ? 'pose' : 'video';
    deps.updateView(pet.id, { [numberField]: number, [errorField]: null });
    try {
      const { uid, config } = prerequisites(pet, true);
      const full = dailyAssets(config);
      const asset = full.find((candidate) => candidate.kind === kind && slotNumber(candidate.slot) === number);
      if (asset === undefined) {
        throw new Error(`This ${what} is no longer selected by the active Daily configuration.`);
      }
      const narrowed = [asset];
      await pollPetGenerations(deps.api, pet.id, narrowed, stage, { signal, waitForDesiredJobsToSettle: true });
      const body = {
        force: true,
        slots: [asset.slot],
        experience: 'daily' as const,
        resourceConfigHash: config.configHash,
        desiredVideoSlots: configuredSlots(full, 'transition_video'),
      };
      await (stage === 'poses' ? deps.api.enqueuePoses(pet.id, body, signal) : deps.api.enqueueVideos(pet.id, body, signal));
      let state: GenerationState | null = null;
      const outcome = await pollPetGenerations(deps.api, pet.id, narrowed, stage, {
        signal,
        waitForDesiredJobsToSettle: true,
        onUpdate: async (update) => {
          state = update;
          await cacheUpdate(pet, uid, update, narrowed, stage, asset.slot);
        },
      });
      if (outcome.status === 'incomplete') {
        const failedJob = [...((state as GenerationState | null)?.jobs ?? [])]
          .reverse()
          .find((job) => job.kind === kind && job.slot === asset.slot && (job.status === 'failed' || job.status === 'cancelled'));
        const label = stage === 'poses' ? 'pose' : 'video';
        throw new Error(failedJob?.errorMessage ?? `Configured ${label} regeneration incomplete: ${asset.slot}`);
      }
      return { status: 'done' };
    } catch (error) {
      const message = messageOf(error);
      deps.updateView(pet.id, { [errorField]: message });
      return { status: 'failed', message, retryable: false };
    } finally {
      deps.updateView(pet.id, { [numberField]: null });
    }
  };

  return {
    generatePoses: (pet: FlowPet, signal?: AbortSignal) => generate(pet, 'poses', signal),
    generateVideos: (pet: FlowPet, signal?: AbortSignal) => generate(pet, 'videos', signal),
    regeneratePose: (pet: FlowPet, number: number, signal?: AbortSignal) => regenerate(pet, 'poses', number, signal),
    regenerateVideo: (pet: FlowPet, number: number, signal?: AbortSignal) => regenerate(pet, 'videos', number, signal),
  };
}

export type GenerationFlows = ReturnType<typeof createGenerationFlows>;
