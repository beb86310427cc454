// The adoption scene's animated picture layers: one per slot, except two that each cover two
// slots. Each layer is a picture of the whole canvas. (The artwork script draws them from the
// same list: backend/lib/adoption/scene-layers.mjs.)
import { SCENE_SLOT_COUNT } from './catalog';

export interface SceneLayer {
  id: string;
  slots: readonly number[];
}

const SHARED: readonly (readonly number[])[] = [
  [5, 9],
  [7, 16],
];

export const SCENE_LAYERS: readonly SceneLayer[] = (() => {
  const layers: SceneLayer[] = [];
  for (let slot = 0; slot < SCENE_SLOT_COUNT; slot += 1) {
    const pair = SHARED.find((slots) => slots.includes(slot));
    if (pair === undefined) {
      layers.push({ id: `layer-${slot}`, slots: [slot] });
    } else if (pair[0] === slot) {
      layers.push({ id: `layer-${pair.join('-')}`, slots: pair });
    }
  }
  return layers;
})();

export function layerArtworkPath(layer: SceneLayer): string {
  return `onboarding/layers/${layer.id}.svg`;
}

export function hasLayer(slot: number): boolean {
  return SCENE_LAYERS.some((layer) => layer.slots.includes(slot));
}

// A layer is drawn only when one of its slots holds a placed companion.
export function layersToDraw(placedSlots: ReadonlySet<number>): SceneLayer[] {
  return SCENE_LAYERS.filter((layer) => layer.slots.some((slot) => placedSlots.has(slot)));
}
