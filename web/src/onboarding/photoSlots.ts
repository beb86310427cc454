// The registration form's reference photos: up to eight, the first one the avatar.

export const PHOTO_SLOT_COUNT = 8;

// Files picked in slot `slot` (0-based) go from position min(slot, count) on, replacing the
// photos there; whatever would pass the eighth place is dropped.
export function placePhotos<T>(current: readonly T[], slot: number, picked: readonly T[]): T[] {
  const start = Math.max(0, Math.min(slot, current.length));
  const next = [...current];
  picked.forEach((file, offset) => {
    next[start + offset] = file;
  });
  return next.slice(0, PHOTO_SLOT_COUNT);
}

// Removing a photo closes the gap it leaves.
export function removePhoto<T>(current: readonly T[], index: number): T[] {
  return current.filter((_, position) => position !== index);
}
