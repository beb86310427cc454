import { describe, expect, it } from 'vitest';

import {
  fitScene,
  lockedPanelPlacement,
  previewPanelPosition,
  slotRect,
  slotStyle,
} from './sceneLayout';

const panel = { width: 300, height: 200 };
const scene = { width: 1000, height: 600 };

describe('scene layout', () => {
  it('keeps the given hotspots of the first slots', () => {
    expect(slotRect(0)).toEqual({ x: 1088, y: 612, width: 160, height: 161 });
    expect(slotRect(1)).toEqual({ x: 1102, y: 453, width: 56, height: 68 });
    expect(slotRect(2)).toEqual({ x: 755, y: 110, width: 126, height: 126 });
    expect(slotStyle(0)).toMatchObject({ left: '85%', width: '12.5%' });
  });

  it('keeps every slot inside the canvas', () => {
    for (let slot = 0; slot < 21; slot += 1) {
      const rect = slotRect(slot);
      expect(rect.x + rect.width).toBeLessThanOrEqual(1280);
      expect(rect.y + rect.height).toBeLessThanOrEqual(832);
    }
  });

  it.each([
    // Slot 2 sits high on the wall; slot 3 starts the first shelf row, slot 15 the floor row.
    ['a high hotspot right of the middle at its top, to its left', 2, ['right', 'top']],
    ['a first-row hotspot at its top', 3, ['left', 'top']],
    ['a floor-row hotspot at its bottom', 15, ['left', 'bottom']],
    ['the floor hotspot at its bottom, to its left', 0, ['right', 'bottom']],
  ])('places a locked panel beside %s', (_, slot, sides) => {
    const placement = lockedPanelPlacement(slot as number);
    expect(Object.keys(placement).sort()).toEqual([...(sides as string[])].sort());
    const rect = slotRect(slot as number);
    if (placement.bottom !== undefined) {
      // Its bottom edge is level with the hotspot's and never below the scene's.
      const bottom = 100 - parseFloat(placement.bottom);
      expect(bottom).toBeCloseTo(Math.min(98, ((rect.y + rect.height) / 832) * 100));
    } else {
      expect(parseFloat(placement.top as string)).toBeCloseTo((rect.y / 832) * 100);
    }
  });

  it.each([
    // The default main window below the scene's title and padding: the height decides.
    ['a wide room by its height', { width: 1216, height: 660 }, { width: 1015, height: 659 }],
    ['a tall room by its width', { width: 796, height: 900 }, { width: 796, height: 517 }],
    ['a room of the design size exactly', { width: 1280, height: 832 }, { width: 1280, height: 832 }],
    ['no room before layout', { width: 0, height: 600 }, null],
  ])('fits the scene to %s', (_, room, expected) => {
    const fitted = fitScene(room);
    expect(fitted).toEqual(expected);
    if (fitted !== null) {
      expect(fitted.width).toBeLessThanOrEqual(room.width);
      expect(fitted.height).toBeLessThanOrEqual(room.height);
    }
  });

  it.each([
    ['right of and below the pointer', { x: 100, y: 100 }, { x: 116, y: 116 }],
    ['left of it near the right edge', { x: 800, y: 100 }, { x: 484, y: 116 }],
    ['above it near the bottom', { x: 100, y: 500 }, { x: 116, y: 284 }],
    ['left of and above it in the bottom-right corner', { x: 900, y: 550 }, { x: 584, y: 334 }],
  ])('places the panel %s', (_, pointer, expected) => {
    expect(previewPanelPosition(pointer, panel, scene)).toEqual(expected);
  });

  it('clamps a flipped panel to the margin', () => {
    const narrow = { width: 400, height: 300 };
    expect(previewPanelPosition({ x: 150, y: 150 }, { width: 300, height: 200 }, narrow)).toEqual({
      x: 12,
      y: 12,
    });
  });
});
