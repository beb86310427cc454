import { describe, expect, it } from 'vitest';

import { previewPanelPosition, slotRect, slotStyle } from './sceneLayout';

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
