// Which of the active pet's published videos the stage plays. A published file is named after
// its slot and listed by path: the native asset cache writes it into the account's override of
// an account pet (userPetOverrides[serverId].generatedVideoPaths); a local pet's profile lists
// its own (settings.pets[].generatedVideoPaths).
import { clipStates } from '../../pet-assets/orchestration/clips';
import { slotOfPath, STAGE_ONE_VIDEO_SLOTS } from '../../pet-assets/resource-config/media';
import type { PetSettings } from './activePetId';

export interface PetMedia {
  readonly slot: string;
  readonly path: string;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function videoPathsOf(entry: unknown): string[] {
  if (!isRecord(entry) || !Array.isArray(entry.generatedVideoPaths)) {
    return [];
  }
  return entry.generatedVideoPaths.filter(
    (path): path is string => typeof path === 'string' && path.trim() !== '',
  );
}

// An idle clip starts and ends in the same pose, as the clip table says. A slot the table does
// not know (a configuration may name new ones) counts as idle by its name, written the way the
// published slots are: "idle" after the number ("05-idle-sphinx-blink", not "12-tr-...").
export function isIdleSlot(slot: string): boolean {
  const states = clipStates(slot);
  if (states !== null) {
    return states.from === states.to;
  }
  return /^(?:\d+-)?idle(?:-|$)/.test(slot);
}

// The pet's published video files: the account's override first (the account's own copy),
// then the local profile of the pet, found by its id or its server id.
export function publishedVideoPaths(
  petId: string,
  settings: PetSettings,
  userPetOverrides: Readonly<Record<string, unknown>> = {},
): string[] {
  const override = Object.hasOwn(userPetOverrides, petId) ? userPetOverrides[petId] : undefined;
  const profiles = Array.isArray(settings.pets) ? (settings.pets as unknown[]) : [];
  const profile = profiles.find(
    (entry) => isRecord(entry) && (entry.id === petId || entry.serverId === petId),
  );
  return [...videoPathsOf(override), ...videoPathsOf(profile)];
}

// The idle video the display needs, when the pet has it: the first idle slot among the videos
// the display requires (the built-in set unless a configuration says otherwise) that has a
// published file.
export function idleVideoOf(
  petId: string,
  settings: PetSettings,
  userPetOverrides?: Readonly<Record<string, unknown>>,
  displaySlots: readonly string[] = STAGE_ONE_VIDEO_SLOTS,
): PetMedia | null {
  if (petId === '') {
    return null;
  }
  const paths = publishedVideoPaths(petId, settings, userPetOverrides);
  for (const slot of displaySlots.filter(isIdleSlot)) {
    const path = paths.find((candidate) => slotOfPath(candidate) === slot);
    if (path !== undefined) {
      return { slot, path };
    }
  }
  return null;
}
