// What the native cache holds for a pet, asked before features that need particular media.
import { invoke } from '../frame/bridge';
import {
  type AssetRequirement,
  type AssetStatus,
  assetRequirementList,
  assetStatus,
  type PublicationRecord,
  publicationRecord,
} from './schemas';

export const READINESS_TIMEOUT_MS = 5000;
export const READINESS_TIMED_OUT = 'Asset readiness check timed out';
export const READINESS_IDENTITY_MISMATCH = 'Asset readiness identity mismatch';

const statusList = assetStatus.array();
const publicationList = publicationRecord.array();

// The native command has no time limit of its own; the timer is cleared either way.
function raceTimeout<T>(work: Promise<T>, ms: number, message: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(message)), ms);
  });
  return Promise.race([work, timeout]).finally(() => clearTimeout(timer));
}

// One status per requirement, in the same order and for the same kind, slot and version.
export async function readPetAssetReadiness(
  petId: string,
  requirements: readonly AssetRequirement[],
): Promise<AssetStatus[]> {
  const wanted = assetRequirementList.parse(requirements);
  const answer = await raceTimeout(
    invoke<unknown>('get_pet_asset_readiness', { petId, requirements: wanted }),
    READINESS_TIMEOUT_MS,
    READINESS_TIMED_OUT,
  );
  const statuses = statusList.parse(answer);
  const matches =
    statuses.length === wanted.length &&
    statuses.every(
      (status, index) =>
        status.kind === wanted[index].kind &&
        status.slot === wanted[index].slot &&
        status.version === wanted[index].version,
    );
  if (!matches) {
    throw new Error(READINESS_IDENTITY_MISMATCH);
  }
  return statuses;
}

export async function readPetAssetCacheRevisions(): Promise<PublicationRecord[]> {
  return publicationList.parse(await invoke<unknown>('get_pet_asset_cache_revisions'));
}
