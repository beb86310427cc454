// Where each scene slot's hotspot sits on the 1280 × 832 design canvas.

export const SCENE_WIDTH = 1280;
export const SCENE_HEIGHT = 832;

export interface SlotRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

const FIXED: readonly SlotRect[] = [
  { x: 1088, y: 612, width: 160, height: 161 },
  { x: 1102, y: 453, width: 56, height: 68 },
  { x: 755, y: 110, width: 126, height: 126 },
];

// The other slots follow the wall's shelves and floor: three rows of six.
function gridRect(slot: number): SlotRect {
  const index = slot - FIXED.length;
  const column = index % 6;
  const row = Math.floor(index / 6);
  return { x: 80 + column * 160, y: 300 + row * 170, width: 120, height: 120 };
}

export function slotRect(slot: number): SlotRect {
  return FIXED[slot] ?? gridRect(slot);
}

// The rectangle in percent of the canvas, as the scene is scaled to the screen.
export interface SlotStyle {
  left: string;
  top: string;
  width: string;
  height: string;
}

export function slotStyle(slot: number): SlotStyle {
  const rect = slotRect(slot);
  const percent = (value: number, of: number) => `${(value / of) * 100}%`;
  return {
    left: percent(rect.x, SCENE_WIDTH),
    top: percent(rect.y, SCENE_HEIGHT),
    width: percent(rect.width, SCENE_WIDTH),
    height: percent(rect.height, SCENE_HEIGHT),
  };
}

export interface PanelPlacement {
  left?: string;
  right?: string;
  top?: string;
  bottom?: string;
}

const percentOf = (value: number) => `${value}%`;

// A locked panel (or one opened by keyboard) beside its hotspot, on the side with more room:
// level with the hotspot's top in the upper half of the scene and with its bottom in the lower
// half, so that it grows into the scene rather than past its edge.
export function lockedPanelPlacement(slot: number): PanelPlacement {
  const rect = slotRect(slot);
  const left = (rect.x / SCENE_WIDTH) * 100;
  const width = (rect.width / SCENE_WIDTH) * 100;
  const top = (rect.y / SCENE_HEIGHT) * 100;
  const bottom = ((rect.y + rect.height) / SCENE_HEIGHT) * 100;
  const horizontal =
    left > 50
      ? { right: percentOf(Math.max(2, 100 - left + 1)) }
      : { left: percentOf(Math.min(left + width + 1, 60)) };
  const vertical =
    (top + bottom) / 2 > 50
      ? { bottom: percentOf(Math.max(2, 100 - bottom)) }
      : { top: percentOf(top) };
  return { ...horizontal, ...vertical };
}

export interface Size {
  width: number;
  height: number;
}

// The largest canvas of the design's proportions that fits the room, in whole points, so that
// every slot shows without scrolling; null while the room has no size (not laid out, hidden).
export function fitScene(room: Size): Size | null {
  if (!(room.width > 0 && room.height > 0)) {
    return null;
  }
  const width = Math.floor(Math.min(room.width, (room.height * SCENE_WIDTH) / SCENE_HEIGHT));
  return { width, height: Math.floor((width * SCENE_HEIGHT) / SCENE_WIDTH) };
}

export interface Point {
  x: number;
  y: number;
}

export const PANEL_OFFSET = 16;
export const PANEL_MARGIN = 12;

function placeAxis(pointer: number, size: number, room: number): number {
  let start = pointer + PANEL_OFFSET;
  if (start + size > room - PANEL_MARGIN) {
    start = pointer - PANEL_OFFSET - size;
  }
  const highest = room - PANEL_MARGIN - size;
  return Math.max(PANEL_MARGIN, Math.min(start, highest));
}

// The preview panel's top-left corner: 16 points right of and below the pointer, on the other
// side where it would pass the scene's edge less 12 points, and at least 12 points inside.
export function previewPanelPosition(
  pointer: Point,
  panel: { width: number; height: number },
  scene: { width: number; height: number },
): Point {
  return {
    x: placeAxis(pointer.x, panel.width, scene.width),
    y: placeAxis(pointer.y, panel.height, scene.height),
  };
}
