// Discards one cached pet asset (file and manifest entry) so that it is fetched again, for
// media the page found it cannot play.
import { invoke } from '../frame/bridge';

export interface AssetInvalidation {
  petId: string;
  kind: string;
  slot: string;
  reason: string;
}

export async function invalidateCachedPetAsset(invalidation: AssetInvalidation): Promise<unknown> {
  return invoke<unknown>('invalidate_cached_pet_asset', { ...invalidation });
}
