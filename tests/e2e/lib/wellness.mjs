// What the wellness groups and measurements share: the pet's clips cached from the local back
// end, and where the overlay and the pet stand.

import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { invoke } from './bridge.mjs';
import { CONFIG_FOLDER } from './settings.mjs';
import { poll } from './wait.mjs';
import { visibleWindowsTitled } from './x11.mjs';
import { SCREEN } from './xvfb.mjs';

const DOWNLOAD_MS = 120000;

// A published wellness configuration that invites from the first moment, at any hour, always
// for a stretch, with two minutes to answer.
export const INVITE_AT_ONCE = {
  schemaVersion: 1,
  enabled: true,
  scheduler: {
    firstBubbleDelaySec: 0,
    continuousActiveThresholdSec: 1800,
    fallbackThresholdSec: 7200,
    activeTimeoutSec: 600,
    blockedPeriodIds: [],
  },
  frequencyMultipliers: { less: 1.5, balanced: 1, more: 0.7 },
  triggerWeights: { stretch: 100, 'drink-water': 0, 'co-breathe': 0 },
  events: {
    stretch: { enabled: true, bubbleDurationSec: 120 },
    'drink-water': { enabled: false, bubbleDurationSec: 30 },
    'co-breathe': { enabled: false, bubbleDurationSec: 30 },
  },
};
export const PET_TITLE = '^Corvelle Pet$';
// The main window has the same title.
export const OVERLAY_TITLE = '^Corvelle$';

// Downloads and keys one of the seeded pet's clips from the back end, as the pet's media flow
// does; answers the published file.
export async function cachePetClip(page, backend, env, slot) {
  const answer = await invoke(
    page,
    'cache_remote_pet_asset',
    {
      accountUid: null,
      petId: 'mochi',
      url: `${backend.url}/media/pets/mochi/${slot}.mp4`,
      kind: 'transition_video',
      operationId: `wellness-clip-${slot}`,
      slot,
      extension: 'mp4',
      version: 1,
    },
    DOWNLOAD_MS,
  );
  if (!answer.ok) {
    throw new Error(`cache_remote_pet_asset ${slot}: ${JSON.stringify(answer.value)}`);
  }
  const path = join(env.XDG_DATA_HOME, CONFIG_FOLDER, 'pets', 'mochi', 'keyed-videos', `${slot}.mov`);
  if (!existsSync(path)) {
    throw new Error(`${path} was not published`);
  }
  return path;
}

// The mapped overlay: the window of that title that covers the whole screen.
export async function shownOverlay(display) {
  const windows = await visibleWindowsTitled(display, OVERLAY_TITLE);
  return windows.find(
    (w) => w.x === 0 && w.y === 0 && w.width === SCREEN.width && w.height === SCREEN.height,
  );
}

// The visible bubble's centre in the pet page, or undefined.
export function bubbleCentre(petPage) {
  return petPage.evaluate(() => {
    const bubble = document.querySelector('.wellness-bubble[data-phase="visible"]');
    if (bubble === null) {
      return undefined;
    }
    const box = bubble.getBoundingClientRect();
    return {
      x: box.left + box.width / 2,
      y: box.top + box.height / 2,
      event: bubble.dataset.event,
      scale: window.devicePixelRatio,
    };
  });
}

export async function petShown(display) {
  return (await visibleWindowsTitled(display, PET_TITLE))[0];
}

// Waits until the break of `generation` has its first visible frame confirmed.
export function breakPresented(page, generation, ms) {
  return poll(ms, 'the first visible frame confirmed', async () => {
    const state = await invoke(page, 'get_screensaver_state');
    return state.ok && state.value.generation === generation && state.value.wellnessPresented
      ? true
      : undefined;
  });
}
