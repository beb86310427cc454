// The token that names what the pet window draws, so the native side can tell one drawing of a
// pet from another.

const FNV_OFFSET_BASIS = 0x811c9dc5;
const FNV_PRIME = 0x01000193;
const PLACEHOLDER_VERSION = 'placeholder-v1';
const VIDEO_VERSION = 'video-v1';

// FNV-1a over the UTF-8 bytes of `text`, as an unsigned 32-bit number.
export function fnv1a32(text: string): number {
  let hash = FNV_OFFSET_BASIS;
  for (const byte of new TextEncoder().encode(text)) {
    hash ^= byte;
    hash = Math.imul(hash, FNV_PRIME) >>> 0;
  }
  return hash >>> 0;
}

// Eight lowercase hex digits, zero padded.
export function hashToken(text: string): string {
  return fnv1a32(text).toString(16).padStart(8, '0');
}

export function placeholderAssetStateId(petId: string): string {
  return hashToken(`${PLACEHOLDER_VERSION}|${petId}`);
}

// A published video is named by its slot and file, so a new file or slot is a new drawing.
export function videoAssetStateId(petId: string, slot: string, path: string): string {
  return hashToken(`${VIDEO_VERSION}|${petId}|${slot}|${path}`);
}
