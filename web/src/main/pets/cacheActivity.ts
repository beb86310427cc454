// The main window's reactions to the asset cache work it started itself under the current
// account: the "pet_asset_*" analytics, a move-in's progress, and the failure that ends a
// move-in waiting for a file that cannot be cached.
import { checkedHandler, ListenerScope } from '../../frame/bridge';
import { BoundedMap } from '../../frame/diagnostics/router/boundedMap';
import {
  type CacheFailure,
  type CacheOperation,
  onAssetCacheFailure,
  onAssetCacheSettled,
  onAssetCacheStart,
} from '../../pet-assets/cacheObservers';
import {
  type CacheChange,
  cacheChange,
  type CacheProgress,
  cacheProgress,
} from '../../pet-assets/schemas';

export const CACHE_CHANGE_EVENT = 'pet-assets://cache-change';
export const CACHE_PROGRESS_EVENT = 'pet-assets://cache-progress';
export const OPERATION_FORGET_MS = 10_000;
const OWN_OPERATIONS = 512;
const DOWNLOADS_REMEMBERED = 256;
const FAILURES_REPORTED = 512;

export interface CacheActivityDeps {
  currentUid(): string | null;
  track(name: string, properties: Record<string, unknown>): void;
  // Progress of an operation this window started.
  onProgress?(progress: CacheProgress): void;
  // A failed operation of this window, for the pet's move-in.
  onFailure?(failure: CacheFailure): void;
  // The observer lists and the bridge; the real ones unless a test gives its own.
  observers?: {
    onStart: typeof onAssetCacheStart;
    onFailure: typeof onAssetCacheFailure;
    onSettled: typeof onAssetCacheSettled;
  };
  setTimer?: (run: () => void, ms: number) => unknown;
}

// Answers what stops following.
export function followCacheActivity(deps: CacheActivityDeps): () => void {
  const observers = deps.observers ?? {
    onStart: onAssetCacheStart,
    onFailure: onAssetCacheFailure,
    onSettled: onAssetCacheSettled,
  };
  const setTimer = deps.setTimer ?? ((run, ms) => setTimeout(run, ms));
  // Operation id → the account it was started under.
  const own = new BoundedMap<string, string | null>(OWN_OPERATIONS);
  const downloads = new BoundedMap<string, CacheChange>(DOWNLOADS_REMEMBERED);
  const reported = new BoundedMap<string, true>(FAILURES_REPORTED);
  const isOwn = (operationId: string) =>
    own.get(operationId) !== undefined && own.get(operationId) === deps.currentUid();
  const forget = (operationId: string) => {
    own.delete(operationId);
    downloads.delete(operationId);
    reported.delete(operationId);
  };

  const onChange = (change: CacheChange) => {
    if (!isOwn(change.operationId)) {
      return;
    }
    const properties = {
      pet_id: change.petId,
      operation_id: change.operationId,
      asset_kind: change.kind,
      slot: change.slot,
      version: change.version,
      previous_version: change.previousVersion,
      download_reason: change.reason,
      revision_before: change.revisionBefore,
      revision_after: change.revisionAfter,
      manifest_persisted: change.manifestPersisted,
    };
    if (change.phase === 'download_started') {
      downloads.set(change.operationId, change);
      deps.track('pet_asset_download_started', properties);
      return;
    }
    deps.track('pet_asset_cache_changed', properties);
  };

  const onProgress = (progress: CacheProgress) => {
    if (!isOwn(progress.operationId)) {
      if (progress.stage === 'publish' && progress.status === 'succeeded') {
        forget(progress.operationId);
      }
      return;
    }
    deps.track('pet_asset_preparation_progress', {
      pet_id: progress.petId,
      operation_id: progress.operationId,
      slot: progress.slot,
      version: progress.version,
      asset_kind: progress.kind,
      stage: progress.stage,
      status: progress.status,
    });
    deps.onProgress?.(progress);
  };

  const onFailure = (failure: CacheFailure) => {
    if (!isOwn(failure.operationId)) {
      return;
    }
    if (reported.get(failure.operationId) === undefined) {
      reported.set(failure.operationId, true);
      const download = downloads.get(failure.operationId);
      deps.track('pet_asset_cache_failed', {
        pet_id: failure.petId,
        operation_id: failure.operationId,
        asset_kind: failure.kind,
        slot: failure.slot,
        version: failure.version,
        error_code: failure.errorCode,
        failure_stage: failure.failureStage,
        download_reason: download?.reason ?? null,
        previous_version: download?.previousVersion ?? null,
      });
    }
    deps.onFailure?.(failure);
  };

  const scope = new ListenerScope('pets');
  void scope.listen(
    CACHE_CHANGE_EVENT,
    checkedHandler(cacheChange, onChange),
    'failed to listen for cache changes',
  );
  void scope.listen(
    CACHE_PROGRESS_EVENT,
    checkedHandler(cacheProgress, onProgress, '[pets] ignored invalid cache-progress payload'),
    'failed to listen for cache progress',
  );
  const stopObservers = [
    observers.onStart((operation: CacheOperation) => {
      own.set(operation.operationId, operation.accountUid);
    }),
    observers.onFailure((failure) => {
      if (!scope.ended) {
        onFailure(failure);
      }
    }),
    observers.onSettled((operation) => {
      setTimer(() => forget(operation.operationId), OPERATION_FORGET_MS);
    }),
  ];
  return () => {
    scope.end();
    stopObservers.forEach((stop) => stop());
  };
}

