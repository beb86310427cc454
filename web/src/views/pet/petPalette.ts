import { fnv1a32 } from './assetStateId';

export interface PetPalette {
  readonly fur: string;
  readonly shade: string;
  readonly belly: string;
  readonly earInner: string;
  readonly eye: string;
}

// Few enough that each stays friendly; the id picks one, so two pets usually differ.
export const PET_PALETTES: readonly PetPalette[] = [
  { fur: '#f2a65a', shade: '#d9843a', belly: '#fde3c4', earInner: '#f7b9a8', eye: '#3b2a20' },
  { fur: '#9aa7b8', shade: '#7c889a', belly: '#e4e9f0', earInner: '#f1b8c0', eye: '#22262e' },
  { fur: '#e8d5b0', shade: '#cdb68c', belly: '#fbf3e2', earInner: '#f3b7a6', eye: '#3a2f24' },
  { fur: '#6f5a4c', shade: '#574438', belly: '#c9ae96', earInner: '#d99a8c', eye: '#1d1612' },
  { fur: '#f4f1ea', shade: '#d8d2c5', belly: '#ffffff', earInner: '#f5b5bd', eye: '#2a2a33' },
  { fur: '#c98f6b', shade: '#a8704f', belly: '#f1d9c6', earInner: '#eea494', eye: '#2e1e16' },
];

export function paletteFor(petId: string): PetPalette {
  return PET_PALETTES[fnv1a32(petId) % PET_PALETTES.length];
}
