// Where the language list opens: 7 points below its button (above it when it would not fit),
// 58 points per entry plus 16, kept inside the window.

export interface ListPlacement {
  left: number;
  top: number;
  height: number;
}

const GAP = 7;
const ENTRY_HEIGHT = 58;
const PADDING = 16;
const INSET = 8;
// The list's width and the room it keeps on the right.
const RIGHT_ROOM = 198;

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, high));

export function languageListPlacement(
  button: { left: number; top: number; bottom: number },
  entries: number,
  viewport: { width: number; height: number },
): ListPlacement {
  const height = Math.min(ENTRY_HEIGHT * entries + PADDING, viewport.height - PADDING);
  let top = button.bottom + GAP;
  if (top + height > viewport.height - INSET) {
    top = button.top - GAP - height;
  }
  return {
    left: clamp(button.left - 1.5, INSET, viewport.width - RIGHT_ROOM),
    top: clamp(top, INSET, viewport.height - INSET - height),
    height,
  };
}
