// Generation of a pet's media: requests for the missing slots, the waits for them, the user's
// flows on the selected pet and the main window's background sweep.
export {
  ACCOUNT_REQUIRED,
  createGenerationApi,
  GENERATION_ABORTED,
  GENERATION_TIMED_OUT,
  GENERATION_TIMEOUT_MS,
  type GenerationApi,
  type GenerationApiOptions,
  withGenerationTimeout,
} from './api';
export {
  AUTO_RETRY_DELAY_MS,
  type AutoRetry,
  type AutoStart,
  type AutoStartPet,
  autoStartStage,
  createAutoRetry,
  type LastAutoStarts,
} from './autoStart';
export { type ConfigView, type EnsureResult, ensurePetGenerations, type Experience, jobCovers } from './ensure';
export {
  CONFIG_NOT_AVAILABLE,
  createGenerationFlows,
  EMPTY_GENERATION_VIEW,
  type FlowDeps,
  type FlowOutcome,
  type FlowPet,
  type GenerationFlows,
  type PetGenerationView,
  SIGN_IN_TO_GENERATE,
  SIGN_IN_TO_REGENERATE,
} from './flows';
export {
  POLL_INTERVAL_MS,
  POLLING_ABORTED,
  type PollOptions,
  type PollOutcome,
  pollPetGenerations,
  type Stage,
} from './poll';
export {
  type GenerationRequestBody,
  type GenerationState,
  type Job,
  MAX_DESIRED_VIDEO_SLOTS,
} from './schemas';
export { cachedSlots, type CachedSlots, SUPPLEMENTAL_POSE_SLOTS, SUPPLEMENTAL_VIDEO_SLOTS, slotNumber } from './slots';
export { GENERATION_ABORTED_RUN, incompleteStageMessage, runGenerationStages, type StagesOptions, type StagesOutcome } from './stages';
export { type GenerationSummary, generationSummary, petStateKey } from './summary';
export {
  type ForegroundPets,
  type PetGenerationSweep,
  startPetGenerationSweep,
  type SweepDeps,
  type SweepPet,
  sweepBackoffMs,
} from './sweep';
