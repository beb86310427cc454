// The main window's hold on the generation of its pets' media: the per-pet view state the pet's
// page shows (kept for the window's life), the user's generate and regenerate actions, the
// automatic start of a stage the pet still needs and the automatic retry of a stage that failed
// for a reason worth trying again.
import {
  autoStartStage,
  type AutoStartPet,
  createAutoRetry,
  createGenerationFlows,
  EMPTY_GENERATION_VIEW,
  type FlowDeps,
  type FlowOutcome,
  type FlowPet,
  type LastAutoStarts,
  type PetGenerationView,
  type Stage,
} from '../../pet-assets/generation';
import type { ActiveResourceConfig } from '../../pet-assets/resource-config';

export interface GenerationPet extends FlowPet, AutoStartPet {}

export interface GenerationControllerDeps extends Omit<FlowDeps, 'updateView'> {
  // The pet as it is now (its media change while a stage runs); null once it is gone.
  petOf(petId: string): GenerationPet | null;
  // Replaces the flows in tests.
  flows?: ReturnType<typeof createGenerationFlows>;
}

export interface GenerationController {
  view(petId: string): PetGenerationView;
  subscribe(listener: () => void): () => void;
  // Poses, then videos when the poses are done; each stage's failure stays in the view.
  generate(petId: string): Promise<void>;
  regenerate(petId: string, stage: Stage, number: number): Promise<FlowOutcome>;
  // Starts the stage the pet still needs, unless it was started for the same photos or poses.
  autoStart(petId: string): void;
  setReferenceError(petId: string, message: string | null): void;
  // Stops the pet's running stages and pending retries (the pet is being deleted).
  cancel(petId: string): void;
  stop(): void;
}

const FLAG: Record<Stage, 'isGeneratingImages' | 'isGeneratingVideos'> = {
  poses: 'isGeneratingImages',
  videos: 'isGeneratingVideos',
};
const ERROR: Record<Stage, 'imageError' | 'videoError'> = {
  poses: 'imageError',
  videos: 'videoError',
};

function assetsOf(config: ActiveResourceConfig | null) {
  return config?.resources.daily.assets ?? [];
}

export function createGenerationController(deps: GenerationControllerDeps): GenerationController {
  const views = new Map<string, PetGenerationView>();
  const listeners = new Set<() => void>();
  const lastAutoStarts = new Map<string, LastAutoStarts>();
  const aborts = new Map<AbortController, string>();
  let stopped = false;

  const view = (petId: string) => views.get(petId) ?? EMPTY_GENERATION_VIEW;
  const updateView = (petId: string, change: Partial<PetGenerationView>) => {
    views.set(petId, { ...view(petId), ...change });
    listeners.forEach((listener) => listener());
  };
  const flows = deps.flows ?? createGenerationFlows({ ...deps, updateView });

  const running = (petId: string, stage: Stage) => view(petId)[FLAG[stage]];

  const needs = (pet: GenerationPet, stage: Stage) => {
    const config =
      pet.species === 'cat' || pet.species === 'dog' ? deps.configFor(pet.species) : null;
    const wanted = autoStartStage(pet, assetsOf(config), { poses: null, videos: null });
    return wanted?.stage === stage;
  };

  const retry = createAutoRetry({
    stillNeeded: (petId, stage) => {
      const pet = deps.petOf(petId);
      return !stopped && pet !== null && !running(petId, stage) && needs(pet, stage);
    },
    clearError: (petId, stage) => updateView(petId, { [ERROR[stage]]: null }),
    start: (petId, stage) => void runStage(petId, stage),
  });

  async function runStage(petId: string, stage: Stage): Promise<FlowOutcome | null> {
    const pet = deps.petOf(petId);
    if (pet === null || stopped || running(petId, stage)) {
      return null;
    }
    const abort = new AbortController();
    aborts.set(abort, petId);
    try {
      const outcome =
        stage === 'poses'
          ? await flows.generatePoses(pet, abort.signal)
          : await flows.generateVideos(pet, abort.signal);
      if (outcome.status === 'failed' && outcome.retryable && !abort.signal.aborted) {
        retry.errorShown(petId, stage);
      }
      return outcome;
    } finally {
      aborts.delete(abort);
    }
  }

  return {
    view,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    async generate(petId) {
      retry.cancel(petId);
      const poses = await runStage(petId, 'poses');
      if (poses?.status === 'done') {
        await runStage(petId, 'videos');
      }
    },
    async regenerate(petId, stage, number) {
      const pet = deps.petOf(petId);
      if (pet === null) {
        return { status: 'failed', message: 'The pet is gone.', retryable: false };
      }
      const abort = new AbortController();
      aborts.set(abort, petId);
      try {
        return stage === 'poses'
          ? await flows.regeneratePose(pet, number, abort.signal)
          : await flows.regenerateVideo(pet, number, abort.signal);
      } finally {
        aborts.delete(abort);
      }
    },
    autoStart(petId) {
      const pet = deps.petOf(petId);
      if (pet === null || stopped) {
        return;
      }
      const config =
        pet.species === 'cat' || pet.species === 'dog' ? deps.configFor(pet.species) : null;
      if (config === null) {
        return;
      }
      const last = lastAutoStarts.get(petId) ?? { poses: null, videos: null };
      const wanted = autoStartStage(pet, assetsOf(config), last);
      if (wanted === null || running(petId, wanted.stage)) {
        return;
      }
      lastAutoStarts.set(petId, { ...last, [wanted.stage]: wanted.key });
      void runStage(petId, wanted.stage);
    },
    setReferenceError(petId, message) {
      updateView(petId, { referenceError: message });
    },
    cancel(petId) {
      retry.cancel(petId);
      aborts.forEach((owner, abort) => {
        if (owner === petId) {
          abort.abort();
        }
      });
    },
    stop() {
      stopped = true;
      retry.stop();
      aborts.forEach((_, abort) => abort.abort());
      aborts.clear();
      listeners.clear();
    },
  };
}
