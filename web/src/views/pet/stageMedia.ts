// What the stage draws for a pet, and the asset state id that names that drawing. The main
// window's bootstrap watch names the pet page's drawing the same way.
import { placeholderAssetStateId, videoAssetStateId } from './assetStateId';
import type { PetMedia } from './petMedia';

export interface StageMedia {
  readonly assetStateId: string;
  // null: the placeholder pet.
  readonly video: PetMedia | null;
}

// The pet's idle video when it has one that did not fail to load, else the placeholder.
export function stageMediaOf(
  petId: string,
  idleVideo: PetMedia | null,
  failedAssetStateId: string | null,
): StageMedia {
  if (idleVideo !== null) {
    const assetStateId = videoAssetStateId(petId, idleVideo.slot, idleVideo.path);
    if (assetStateId !== failedAssetStateId) {
      return { assetStateId, video: idleVideo };
    }
  }
  return { assetStateId: placeholderAssetStateId(petId), video: null };
}
