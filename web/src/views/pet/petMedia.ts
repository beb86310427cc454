// Which of the active pet's published videos the stage plays. A published file is named after
// its slot; an account pet's files are listed in its override, a local pet's in its profile,
// and the view's profile of the pet carries them either way.
import { clipStates } from '../../pet-assets/orchestration/clips';
import { slotOfPath, STAGE_ONE_VIDEO_SLOTS } from '../../pet-assets/resource-config/media';

export interface PetMedia {
  readonly slot: string;
  readonly path: string;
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

// The idle video the display needs, when the pet has it: the first idle slot among the videos
// the display requires (the built-in set unless a configuration says otherwise) that has a
// published file.
export function idleVideoOf(
  videoPaths: readonly string[],
  displaySlots: readonly string[] = STAGE_ONE_VIDEO_SLOTS,
): PetMedia | null {
  const paths = videoPaths.filter((path) => path.trim() !== '');
  for (const slot of displaySlots.filter(isIdleSlot)) {
    const path = paths.find((candidate) => slotOfPath(candidate) === slot);
    if (path !== undefined) {
      return { slot, path };
    }
  }
  return null;
}
