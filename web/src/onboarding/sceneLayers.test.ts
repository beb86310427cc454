import { describe, expect, it } from 'vitest';

import { SCENE_SLOT_COUNT } from './catalog';
import { hasLayer, layersToDraw, SCENE_LAYERS } from './sceneLayers';
import { slotRect } from './sceneLayout';

describe('scene layers', () => {
  it('covers every slot once with 19 layers, two of them shared', () => {
    expect(SCENE_LAYERS).toHaveLength(19);
    const covered = SCENE_LAYERS.flatMap((layer) => layer.slots).sort((a, b) => a - b);
    expect(covered).toEqual(Array.from({ length: SCENE_SLOT_COUNT }, (_, slot) => slot));
    expect(SCENE_LAYERS.filter((layer) => layer.slots.length === 2).map((l) => l.slots)).toEqual([
      [5, 9],
      [7, 16],
    ]);
    expect(hasLayer(20)).toBe(true);
    expect(hasLayer(21)).toBe(false);
  });

  it.each<[string, number[], string[]]>([
    ['nothing placed: no layer', [], []],
    ['one slot of a shared layer draws it once', [9], ['layer-5-9']],
    ['both slots of a shared layer draw it once', [5, 9, 16], ['layer-5-9', 'layer-7-16']],
    ['single layers in scene order', [3, 0], ['layer-0', 'layer-3']],
  ])('%s', (_, placed, expected) => {
    expect(layersToDraw(new Set(placed)).map((layer) => layer.id)).toEqual(expected);
  });
});

describe('the artwork script', () => {
  it('draws the same layers over the same slot rectangles', async () => {
    // Plain JavaScript of the artwork script, read as data (no types for it here).
    const path = new URL('../../../backend/lib/adoption/scene-layers.mjs', import.meta.url).href;
    const artwork = (await import(/* @vite-ignore */ path)) as {
      SCENE_LAYERS: { id: string; slots: number[] }[];
      slotRect(slot: number): unknown;
    };
    expect(artwork.SCENE_LAYERS).toEqual(SCENE_LAYERS);
    for (let slot = 0; slot < SCENE_SLOT_COUNT; slot += 1) {
      expect(artwork.slotRect(slot)).toEqual(slotRect(slot));
    }
  });
});
