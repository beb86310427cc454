// The adoption scene's animated picture layers: one per slot, except two that each cover two
// slots. Each layer is a picture of the whole canvas. (The artwork script draws them from the
// same list: backend/lib/adoption/scene-layers.mjs.)
import { builtInCatalog, type Companion, SCENE_SLOT_COUNT } from './catalog';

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

// The built-in companion each slot's layer pictures; a slot without one holds an empty cushion.
const PICTURED: ReadonlyMap<number, string> = new Map(
  builtInCatalog('prod').companions.map((companion) => [companion.sceneSlot, companion.id]),
);

export interface SceneDrawing {
  // The layers to draw, in scene order.
  readonly layers: readonly SceneLayer[];
  // Companions no drawn layer pictures: each is drawn as its standing picture in its hotspot.
  readonly standing: ReadonlySet<string>;
}

// The layers are our drawings of the built-in companions in their own slots. A layer is drawn
// when one of its slots holds a placed companion and none holds a companion other than the one
// it pictures (a cushion takes anyone); every placed companion it does not picture stands in
// its hotspot as its own picture.
export function sceneDrawing(placed: readonly Pick<Companion, 'id' | 'sceneSlot'>[]): SceneDrawing {
  const bySlot = new Map(placed.map((companion) => [companion.sceneSlot, companion.id]));
  const layers = layersToDraw(new Set(bySlot.keys())).filter((layer) =>
    layer.slots.every((slot) => {
      const pictured = PICTURED.get(slot);
      const there = bySlot.get(slot);
      return there === undefined || pictured === undefined || pictured === there;
    }),
  );
  const pictured = new Set(
    layers.flatMap((layer) => layer.slots.map((slot) => PICTURED.get(slot))),
  );
  return {
    layers,
    standing: new Set(placed.filter(({ id }) => !pictured.has(id)).map(({ id }) => id)),
  };
}
