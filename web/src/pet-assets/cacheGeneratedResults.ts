// Hands generated results of one kind to the native cache, one at a time and in order,
// skipping what the caller's confirmation table already holds.
import { invoke } from '../frame/bridge';
import { toCacheInvokeError, PetAssetCacheInvokeError } from './cacheErrors';
import {
  type CacheOperation,
  notifyCacheFailure,
  notifyCacheSettled,
  notifyCacheStart,
  notifyCacheSuccess,
} from './cacheObservers';
import {
  type ConfirmationTable,
  confirmationKey,
  DEFAULT_CONFIRMATION_TTL_MS,
  isConfirmed,
} from './confirmationTable';
import { createOperationId } from './operationId';
import { type AssetKind, type PetMutationResult, petMutationResult } from './schemas';

export interface GeneratedResult {
  slot: string;
  resultUrl: string;
  version: number;
}

export interface GeneratedGroup {
  kind: AssetKind;
  results: readonly GeneratedResult[];
}

export interface CacheAssetRequest {
  accountUid: string | null;
  petId: string;
  url: string;
  kind: AssetKind;
  operationId: string;
  slot: string;
  extension: 'png' | 'mp4';
  version: number;
}

export interface CacheGeneratedResultsOptions {
  accountUid?: string | null;
  confirmationTtlMs?: number;
  now?: () => number;
  newOperationId?: () => string;
  onAssetCached?: (cached: {
    kind: AssetKind;
    result: PetMutationResult;
    slot: string;
    version: number;
  }) => void;
  onAssetError?: (failure: {
    error: unknown;
    errorCode: string | null;
    failureStage: string | null;
    kind: AssetKind;
    operationId: string;
    slot: string;
    version: number;
  }) => void;
  signal?: AbortSignal;
  cacheAsset?: (request: CacheAssetRequest) => Promise<PetMutationResult>;
}

// The default cacheAsset: the native download, its failure record turned into an error.
export async function cacheRemotePetAsset(request: CacheAssetRequest): Promise<PetMutationResult> {
  let answer: unknown;
  try {
    answer = await invoke<unknown>('cache_remote_pet_asset', { ...request });
  } catch (error) {
    throw toCacheInvokeError(error);
  }
  return petMutationResult.parse(answer);
}

export async function cacheGeneratedResults(
  petId: string,
  group: GeneratedGroup,
  table: ConfirmationTable,
  options: CacheGeneratedResultsOptions = {},
): Promise<PetMutationResult | null> {
  const {
    accountUid = null,
    confirmationTtlMs = DEFAULT_CONFIRMATION_TTL_MS,
    now = Date.now,
    newOperationId = createOperationId,
    signal,
    cacheAsset = cacheRemotePetAsset,
  } = options;
  const extension = group.kind === 'pose_image' ? 'png' : 'mp4';
  let latest: PetMutationResult | null = null;
  let successes = 0;
  let failures = 0;
  let firstError: unknown = undefined;

  for (const result of group.results) {
    if (signal?.aborted) {
      return null;
    }
    const key = confirmationKey(group.kind, result.slot);
    if (isConfirmed(table.get(key), result.version, now(), confirmationTtlMs)) {
      continue;
    }
    const operation: CacheOperation = {
      accountUid,
      kind: group.kind,
      operationId: newOperationId(),
      petId,
      slot: result.slot,
      version: result.version,
    };
    table.set(key, { status: 'inFlight', version: result.version });
    notifyCacheStart(operation);
    try {
      const answer = await cacheAsset({
        accountUid,
        petId,
        url: result.resultUrl,
        kind: group.kind,
        operationId: operation.operationId,
        slot: result.slot,
        extension,
        version: result.version,
      });
      if (signal?.aborted) {
        table.delete(key);
        return null;
      }
      notifyCacheSuccess({ ...operation, result: answer });
      table.set(key, { status: 'succeeded', version: result.version, confirmedAtMs: now() });
      successes += 1;
      latest = answer;
      try {
        options.onAssetCached?.({
          kind: group.kind,
          result: answer,
          slot: result.slot,
          version: result.version,
        });
      } catch (error) {
        console.error('[pets] asset-cache success reporter failed:', error);
      }
    } catch (error) {
      table.delete(key);
      if (signal?.aborted) {
        return null;
      }
      failures += 1;
      if (failures === 1) {
        firstError = error;
      }
      const failure = {
        error,
        errorCode: error instanceof PetAssetCacheInvokeError ? error.code : null,
        failureStage: error instanceof PetAssetCacheInvokeError ? error.stage : null,
        kind: group.kind,
        operationId: operation.operationId,
        slot: result.slot,
        version: result.version,
      };
      notifyCacheFailure({ ...failure, petId });
      try {
        options.onAssetError?.(failure);
      } catch (reporterError) {
        console.error('[pets] asset-cache error reporter failed:', reporterError);
      }
    } finally {
      notifyCacheSettled(operation);
    }
  }

  if (signal?.aborted) {
    return null;
  }
  if (failures > 0 && successes === 0) {
    throw firstError;
  }
  return latest;
}
