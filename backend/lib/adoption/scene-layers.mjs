// The adoption scene's slots and its animated picture layers, for the artwork script. The
// interface holds the same slot rectangles (web/src/onboarding/sceneLayout.ts) and layer list
// (web/src/onboarding/sceneLayers.ts): change both together.

export const SCENE_SLOT_COUNT = 21;

const FIXED = [
  { x: 1088, y: 612, width: 160, height: 161 },
  { x: 1102, y: 453, width: 56, height: 68 },
  { x: 755, y: 110, width: 126, height: 126 },
];

/** @param {number} slot */
export function slotRect(slot) {
  if (slot < FIXED.length) return FIXED[slot];
  const index = slot - FIXED.length;
  return { x: 80 + (index % 6) * 160, y: 300 + Math.floor(index / 6) * 170, width: 120, height: 120 };
}

// One layer per slot, except two that each cover two slots.
const SHARED = [
  [5, 9],
  [7, 16],
];

/** @type {{id: string, slots: number[]}[]} */
export const SCENE_LAYERS = [];
for (let slot = 0; slot < SCENE_SLOT_COUNT; slot += 1) {
  const pair = SHARED.find((slots) => slots.includes(slot));
  if (pair === undefined) SCENE_LAYERS.push({ id: `layer-${slot}`, slots: [slot] });
  else if (pair[0] === slot) SCENE_LAYERS.push({ id: `layer-${pair.join('-')}`, slots: pair });
}

/** @param {string} layerId */
export function layerArtworkPath(layerId) {
  return `onboarding/layers/${layerId}.svg`;
}
