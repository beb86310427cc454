// Brings a server pet's override path lists back in line with its asset folders.
import { invoke } from '../frame/bridge';
import { toCacheInvokeError } from './cacheErrors';
import { type PetMutationResult, petMutationResult } from './schemas';

export interface ReconcileOptions {
  accountUid?: string | null;
  signal?: AbortSignal;
}

const reconcileAnswer = petMutationResult.nullable();

// Null when everything already agreed, or when the caller gave up meanwhile.
export async function reconcilePetAssetPaths(
  petId: string,
  observedImagePaths: readonly string[],
  observedVideoPaths: readonly string[],
  { accountUid = null, signal }: ReconcileOptions = {},
): Promise<PetMutationResult | null> {
  if (signal?.aborted) {
    return null;
  }
  let answer: unknown;
  try {
    answer = await invoke<unknown>('reconcile_pet_asset_paths', {
      accountUid,
      petId,
      observedImagePaths,
      observedVideoPaths,
    });
  } catch (error) {
    if (signal?.aborted) {
      return null;
    }
    throw toCacheInvokeError(error);
  }
  if (signal?.aborted) {
    return null;
  }
  return reconcileAnswer.parse(answer);
}

// What reconciliation reads of a pet; local pets have no server id and are skipped.
export interface ReconcilablePet {
  id: string;
  serverId?: string | null;
  generatedImagePaths: readonly string[];
  generatedVideoPaths: readonly string[];
}

export interface ReconcileAccountOptions extends ReconcileOptions {
  onError?: (error: unknown, petId: string) => void;
}

function logReconcileFailure(error: unknown, petId: string): void {
  console.error('[pets] reconcilePetAssetPaths failed:', error, petId);
}

// One pet at a time; a failure of one pet does not stop the others.
export async function reconcileAccountPetAssetPaths(
  pets: readonly ReconcilablePet[],
  apply: (result: PetMutationResult) => void,
  { accountUid = null, onError = logReconcileFailure, signal }: ReconcileAccountOptions = {},
): Promise<void> {
  for (const pet of pets) {
    if (signal?.aborted) {
      return;
    }
    if (pet.serverId === undefined || pet.serverId === null || pet.serverId === '') {
      continue;
    }
    try {
      const result = await reconcilePetAssetPaths(
        pet.id,
        pet.generatedImagePaths,
        pet.generatedVideoPaths,
        { accountUid, signal },
      );
      if (result !== null && !signal?.aborted) {
        apply(result);
      }
    } catch (error) {
      onError(error, pet.id);
    }
  }
}
