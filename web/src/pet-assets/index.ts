// The interface's side of the pet asset cache: the native commands with strict schemas,
// time-outs and de-duplication, and the followers that keep windows in line with the cache.
export {
  ACTIVE_PET_RECONCILE_INTERVAL_MS,
  type ActivePetObserverOptions,
  type ObservedPet,
  startActivePetAssetObserver,
} from './activePetObserver';
export { failureBackoffMs, MAX_BACKOFF_MS } from './backoff';
export { failureStageForCode, PetAssetCacheInvokeError, toCacheInvokeError } from './cacheErrors';
export {
  type CacheAssetRequest,
  cacheGeneratedResults,
  type CacheGeneratedResultsOptions,
  cacheRemotePetAsset,
  type GeneratedGroup,
  type GeneratedResult,
} from './cacheGeneratedResults';
export {
  type CacheFailure,
  type CacheOperation,
  type CacheSuccess,
  onAssetCacheFailure,
  onAssetCacheSettled,
  onAssetCacheStart,
  onAssetCacheSuccess,
} from './cacheObservers';
export {
  type ConfirmationEntry,
  type ConfirmationTable,
  confirmationKey,
  createConfirmationTable,
  DEFAULT_CONFIRMATION_TTL_MS,
  isConfirmed,
  pruneConfirmationTable,
} from './confirmationTable';
export {
  createGenerationApi,
  createGenerationFlows,
  runGenerationStages,
  startPetGenerationSweep,
} from './generation';
export { createOperationId } from './operationId';
export { activateOrchestrationRelease, type OrchestrationState, startPetOrchestration, usePetOrchestration } from './orchestration';
export {
  READINESS_IDENTITY_MISMATCH,
  READINESS_TIMED_OUT,
  READINESS_TIMEOUT_MS,
  readPetAssetCacheRevisions,
  readPetAssetReadiness,
} from './readiness';
export {
  createNewPetReferenceValidator,
  createPetPhotoUploader,
  defaultPhotoStorage,
  validateSelectedPetReferences,
} from './reference';
export {
  type ReconcilablePet,
  reconcileAccountPetAssetPaths,
  reconcilePetAssetPaths,
} from './reconcile';
export {
  assetRefreshVersion,
  CACHE_UPDATED_EVENT,
  cachedMediaAddress,
  REVISION_POLL_MS,
  type RevisionFollower,
  type RevisionMaps,
  startPetAssetRevisionFollower,
} from './revisionFollower';
export {
  type PetAssetStartupContext,
  type PetAssetStartupWork,
  petAssetStartupWork,
} from './startupWork';
export {
  type AssetKind,
  type AssetRequirement,
  type AssetStatus,
  type CacheChange,
  type CacheProgress,
  cacheChange,
  cacheProgress,
  type PetMutationResult,
  type PublicationRecord,
} from './schemas';
export { type AssetInvalidation, invalidateCachedPetAsset } from './invalidation';
