// The main window's background pass over the signed-in account's pets: it reads each candidate's
// generation state, caches what was generated, and asks for what is still missing, pet by pet on
// their own schedules.
import type { CacheGeneratedResultsOptions, GeneratedGroup } from '../cacheGeneratedResults';
import { cacheGeneratedResults } from '../cacheGeneratedResults';
import { type ConfirmationTable, createConfirmationTable, pruneConfirmationTable } from '../confirmationTable';
import {
  type ActiveResourceConfig,
  displayCriticalVideoSlots,
  type MediaPet,
  petMediaProgress,
  type ResourceAsset,
} from '../resource-config';
import type { PetMutationResult } from '../schemas';
import type { GenerationApi } from './api';
import { ensurePetGenerations } from './ensure';
import type { GenerationState } from './schemas';
import { cachedSlots, dailyAssets } from './slots';
import { type GenerationSummary, generationSummary, petStateKey } from './summary';
import { isStaleConfigError } from '../reference/apiError';

export const SWEEP_PAUSE_MS = 5_000;
export const SETTLED_CHECK_MS = 10 * 60_000;
export const UNSETTLED_CHECK_MS = 2 * 60_000;
export const REENSURE_MS = 15 * 60_000;
const BACKOFF_BASE_MS = 5_000;
const BACKOFF_MAX_MS = 5 * 60_000;
const BACKOFF_MAX_DOUBLINGS = 6;
const JITTER_SHARE = 0.2;

// min(5 s x 2^min(failures, 6), 5 min), plus up to 20 % at random when `random` is given.
export function sweepBackoffMs(failures: number, random?: () => number): number {
  const base = Math.min(BACKOFF_BASE_MS * 2 ** Math.min(failures, BACKOFF_MAX_DOUBLINGS), BACKOFF_MAX_MS);
  return random === undefined ? base : base + Math.floor(base * JITTER_SHARE * random());
}

export interface SweepPet extends MediaPet {
  id: string;
  serverId: string | null;
  species: string | null;
  isAdopted?: boolean;
}

export interface ForegroundPets {
  setUp: string | null;
  selected: string | null;
  active: string | null;
}

export interface SweepDeps {
  api: GenerationApi;
  // The account's pets in list order, and which of them the window is showing.
  pets: () => readonly SweepPet[];
  foreground: () => ForegroundPets;
  configFor: (species: string) => ActiveResourceConfig | null;
  accountUid: () => string | null;
  isOnline: () => boolean;
  // Reconciles the pet's override paths with its folders and applies the answer.
  reconcileObservedPetAssets: (petId: string, signal: AbortSignal) => Promise<void>;
  apply: (result: PetMutationResult) => void;
  // Generation notices of the account: the pet's id, or '' for all pets. Answers unsubscribe.
  subscribeNotices: (listener: (petId: string) => void) => () => void;
  onSummary?: (petId: string, summary: GenerationSummary) => void;
  // The pet's display media are not ready and these slots failed.
  onDisplayFailure?: (petId: string, failedSlots: string[]) => void;
  recheckConfig?: (species: string) => void;
  cacheResults?: (
    petId: string,
    group: GeneratedGroup,
    table: ConfirmationTable,
    options: CacheGeneratedResultsOptions,
  ) => Promise<PetMutationResult | null>;
  now?: () => number;
  random?: () => number;
}

interface PetSchedule {
  dueAtMs: number;
  failures: number;
  inFailureDelay: boolean;
  lastStateKey: string | null;
  lastEnsureAtMs: number;
  table: ConfirmationTable;
}

export interface PetGenerationSweep {
  // Makes the pet due at once, forgetting what its confirmation table held, and starts a pass.
  requestPet(petId: string): void;
  stop(): void;
}

class StateReadError extends Error {
  constructor(readonly original: unknown) {
    super('generation state read failed');
  }
}

function isNetworkFailure(error: unknown): boolean {
  const status = (error as { status?: unknown } | null)?.status;
  if (typeof status === 'number') {
    return status === 408 || status === 429 || status >= 500;
  }
  if (error instanceof DOMException && (error.name === 'AbortError' || error.name === 'TimeoutError')) {
    return true;
  }
  return error instanceof TypeError;
}

function latestJobs(state: GenerationState) {
  const last = new Map<string, GenerationState['jobs'][number]>();
  for (const job of state.jobs) {
    last.set(`${job.kind}:${job.slot}`, job);
  }
  return last;
}

function isCandidate(pet: SweepPet, deps: SweepDeps): boolean {
  return (
    (pet.source === 'user' || pet.source === 'adopted') &&
    pet.serverId !== null &&
    pet.species !== null &&
    deps.configFor(pet.species) !== null &&
    (pet.source === 'adopted' ||
      pet.hasReferenceSelection === true ||
      pet.serverGenerationStatus === 'generating' ||
      pet.serverGenerationStatus === 'ready')
  );
}

export function startPetGenerationSweep(deps: SweepDeps): PetGenerationSweep {
  const now = deps.now ?? Date.now;
  const random = deps.random ?? Math.random;
  const cacheResults = deps.cacheResults ?? cacheGeneratedResults;
  const controller = new AbortController();
  const schedules = new Map<string, PetSchedule>();
  const noticed = new Set<string>();
  let foregroundBefore = new Set<string>();
  let timer: ReturnType<typeof setTimeout> | null = null;
  let running = false;
  let again = false;
  let stopped = false;
  let sweepFailures = 0;
  let backoffUntilMs = 0;

  const scheduleOf = (petId: string): PetSchedule => {
    let schedule = schedules.get(petId);
    if (schedule === undefined) {
      schedule = { dueAtMs: now(), failures: 0, inFailureDelay: false, lastStateKey: null, lastEnsureAtMs: -Infinity, table: createConfirmationTable() };
      schedules.set(petId, schedule);
    }
    return schedule;
  };

  const arm = (delayMs: number) => {
    if (stopped) {
      return;
    }
    if (timer !== null) {
      clearTimeout(timer);
    }
    timer = setTimeout(() => {
      timer = null;
      void pass();
    }, delayMs);
  };

  const startPass = () => {
    if (running) {
      again = true;
    } else {
      arm(0);
    }
  };

  const ordered = (): SweepPet[] => {
    const fg = deps.foreground();
    const pets = deps.pets().filter((pet) => isCandidate(pet, deps));
    const rank = (pet: SweepPet) =>
      pet.id === fg.setUp || pet.id === fg.selected ? 0 : pet.id === fg.active ? 1 : 2;
    return pets
      .map((pet, index) => ({ pet, index }))
      .sort((a, b) => rank(a.pet) - rank(b.pet) || a.index - b.index)
      .map(({ pet }) => pet);
  };

  const syncPet = async (pet: SweepPet, config: ActiveResourceConfig, isActive: boolean) => {
    const schedule = scheduleOf(pet.id);
    const signal = controller.signal;
    const petId = pet.serverId as string;
    const triggeredByNotice = noticed.delete(pet.id);
    if (!isActive) {
      await deps.reconcileObservedPetAssets(pet.id, signal).catch((error: unknown) => {
        console.error(`[sweep] pet ${pet.id} asset reconcile failed:`, error);
      });
    }
    const revisionBefore = deps.api.revision(petId);
    let state: GenerationState;
    try {
      state = await deps.api.listPetGenerations(petId, signal);
    } catch (error) {
      throw new StateReadError(error);
    }
    sweepFailures = 0;
    backoffUntilMs = 0;
    const assets = dailyAssets(config);
    deps.onSummary?.(pet.id, generationSummary(state, assets, now()));

    const last = latestJobs(state);
    const failed = (kind: string, slot: string) => {
      const status = last.get(`${kind}:${slot}`)?.status;
      return status === 'failed' || status === 'cancelled';
    };
    const displayVideos = displayCriticalVideoSlots(assets);
    if (!petMediaProgress(pet, assets).displayReady) {
      const hasVideoJobs = assets.some(
        (asset) => asset.kind === 'transition_video' && last.has(`transition_video:${asset.slot}`),
      );
      const failedSlots = hasVideoJobs
        ? displayVideos.filter((slot) => failed('transition_video', slot))
        : poseDependencies(assets, displayVideos).filter((slot) => failed('pose_image', slot));
      deps.onDisplayFailure?.(pet.id, failedSlots);
    }

    let cachingFailed = false;
    const accountUid = deps.accountUid();
    const kept = cachedSlots(config);
    const displaySet = new Set(displayVideos);
    const groups: { name: string; group: GeneratedGroup; applyEach: boolean }[] = [
      { name: 'display video', applyEach: true, group: { kind: 'transition_video', results: state.generatedVideos.filter((video) => displaySet.has(video.slot)) } },
      { name: 'pose', applyEach: false, group: { kind: 'pose_image', results: state.generatedPoses.filter((pose) => kept.poses.has(pose.slot)) } },
      { name: 'video', applyEach: false, group: { kind: 'transition_video', results: state.generatedVideos.filter((video) => kept.videos.has(video.slot) && !displaySet.has(video.slot)) } },
    ];
    for (const { name, group, applyEach } of groups) {
      if (group.results.length === 0) {
        continue;
      }
      try {
        const result = await cacheResults(petId, group, schedule.table, {
          accountUid,
          signal,
          onAssetCached: applyEach ? (cached) => deps.apply(cached.result) : undefined,
        });
        if (result !== null && !applyEach) {
          deps.apply(result);
        }
      } catch (error) {
        cachingFailed = true;
        console.error(`[sweep] pet ${pet.id} ${name} cache failed:`, error);
      }
    }

    const noticeArrived = triggeredByNotice || noticed.has(pet.id);
    const key = petStateKey(config.configHash, state);
    if (!noticeArrived && (key !== schedule.lastStateKey || now() - schedule.lastEnsureAtMs >= REENSURE_MS)) {
      schedule.lastStateKey = key;
      schedule.lastEnsureAtMs = now();
      try {
        await ensurePetGenerations(deps.api, { configHash: config.configHash, assets }, 'daily', petId, state, signal);
      } catch (error) {
        console.error(`[resources] pet ${pet.id} Daily reconcile failed:`, error);
        if (isStaleConfigError(error) && pet.species !== null) {
          deps.recheckConfig?.(pet.species);
        }
      }
    }

    const generated = new Set([
      ...state.generatedPoses.map((pose) => `pose:${pose.slot}`),
      ...state.generatedVideos.map((video) => `video:${video.slot}`),
    ]);
    const homePending = state.jobs.some(
      (job) => job.kind === 'home_den_image' && (job.status === 'queued' || job.status === 'running'),
    );
    const settled =
      !homePending && !cachingFailed && assets.filter((a) => a.required).every((a) => generated.has(a.assetId));
    schedule.failures = 0;
    schedule.inFailureDelay = false;
    if (deps.api.revision(petId) !== revisionBefore) {
      schedule.dueAtMs = now();
      again = true;
    } else {
      schedule.dueAtMs = now() + (settled ? SETTLED_CHECK_MS : UNSETTLED_CHECK_MS);
    }
  };

  const pass = async () => {
    if (stopped || running) {
      return;
    }
    running = true;
    again = false;
    try {
      if (!deps.isOnline() || now() < backoffUntilMs) {
        return;
      }
      const fg = deps.foreground();
      const candidates = ordered();
      const ids = new Set(candidates.map((pet) => pet.id));
      for (const id of schedules.keys()) {
        if (!ids.has(id)) {
          schedules.delete(id);
        }
      }
      const foreground = new Set([fg.setUp, fg.selected, fg.active].filter((id): id is string => id !== null && ids.has(id)));
      for (const id of foreground) {
        const schedule = scheduleOf(id);
        if (!foregroundBefore.has(id) && !schedule.inFailureDelay) {
          schedule.dueAtMs = now();
        }
      }
      foregroundBefore = foreground;
      const due = (pet: SweepPet) => scheduleOf(pet.id).dueAtMs <= now();
      const background = candidates.filter((pet) => !foreground.has(pet.id) && due(pet));
      const earliest = background.reduce<SweepPet | null>(
        (best, pet) => (best === null || scheduleOf(pet.id).dueAtMs < scheduleOf(best.id).dueAtMs ? pet : best),
        null,
      );
      const chosen = candidates.filter((pet) => (foreground.has(pet.id) && due(pet)) || pet === earliest);
      for (const pet of chosen) {
        if (stopped) {
          return;
        }
        const config = deps.configFor(pet.species as string) as ActiveResourceConfig;
        try {
          await syncPet(pet, config, pet.id === fg.active);
        } catch (error) {
          if (stopped) {
            return;
          }
          const cause = error instanceof StateReadError ? error.original : error;
          console.error(`[sweep] pet ${pet.id} generation sync failed:`, cause);
          const schedule = scheduleOf(pet.id);
          schedule.failures += 1;
          schedule.inFailureDelay = true;
          schedule.dueAtMs = now() + sweepBackoffMs(schedule.failures, random);
          if (error instanceof StateReadError && isNetworkFailure(cause)) {
            sweepFailures += 1;
            backoffUntilMs = now() + sweepBackoffMs(sweepFailures);
            return;
          }
        }
      }
    } finally {
      running = false;
      if (!stopped) {
        arm(again ? 0 : SWEEP_PAUSE_MS);
      }
    }
  };

  const unsubscribe = deps.subscribeNotices((petId) => {
    for (const pet of deps.pets()) {
      if (petId !== '' && pet.serverId !== petId && pet.id !== petId) {
        continue;
      }
      const schedule = schedules.get(pet.id);
      if (schedule !== undefined && schedule.inFailureDelay) {
        continue;
      }
      noticed.add(pet.id);
      if (schedule !== undefined) {
        schedule.dueAtMs = now();
      }
    }
    startPass();
  });

  arm(0);

  return {
    requestPet(petId) {
      const schedule = scheduleOf(petId);
      pruneConfirmationTable(schedule.table);
      schedule.dueAtMs = now();
      startPass();
    },
    stop() {
      stopped = true;
      unsubscribe();
      controller.abort();
      if (timer !== null) {
        clearTimeout(timer);
        timer = null;
      }
      schedules.clear();
    },
  };
}

// The poses the display-critical videos depend on.
function poseDependencies(assets: readonly ResourceAsset[], displayVideos: readonly string[]): string[] {
  const wanted = new Set(displayVideos);
  const ids = new Set(
    assets
      .filter((asset) => asset.kind === 'transition_video' && wanted.has(asset.slot))
      .flatMap((asset) => asset.dependencies),
  );
  return assets.filter((asset) => asset.kind === 'pose_image' && ids.has(asset.assetId)).map((asset) => asset.slot);
}
