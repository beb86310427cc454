// The pet's behaviour orchestration per species: releases fetched from the back end, checked
// as a graph, kept as last-known-good, refused releases quarantined, refreshed every 5 minutes.
export { activateOrchestrationRelease } from './activate';
export { applyFetchResult } from './apply';
export { bundledOrchestration } from './bundled';
export { graphProblem, orchestrationProblem } from './checks';
export {
  type PetOrchestration,
  type PetOrchestrationOptions,
  startPetOrchestration,
} from './client';
export {
  type FetchOrchestration,
  fetchOrchestration,
  type OrchestrationFetchResult,
  type V2EtagSource,
} from './fetchOrchestration';
export {
  type OrchestrationRefresher,
  orchestrationRefresher,
  REFRESH_INTERVAL_MS,
  RETRY_DELAYS_MS,
} from './refresher';
export { type Orchestration, type ReleaseAnswer } from './schema';
export { initialOrchestration, type OrchestrationState } from './state';
export { orchestrationStore, type OrchestrationStore } from './store';
export { usePetOrchestration } from './usePetOrchestration';
