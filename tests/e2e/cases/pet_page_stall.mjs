// A pet page that never comes up is brought back by the main window on its own: the pet page's
// first load is held back by the development build's stall switch, and the main window, hidden
// as after a start at login, has it reloaded once its cool-down has passed.

import assert from 'node:assert/strict';
import { join } from 'node:path';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { invoke } from '../lib/bridge.mjs';
import { group } from '../lib/runner.mjs';
import { seedLocalPet } from '../lib/settings.mjs';
import { poll } from '../lib/wait.mjs';
import { pixels, screenshot, visibleWindowsTitled } from '../lib/x11.mjs';

const PET_TITLE = 'Corvelle Pet';
// The plain layout at scale 1: a 292-point stage under an 88-point band.
const PET_SIZE = { width: 292, height: 380 };
const BAND = 88;
const STAGE = 292;
// The cool-down after a pet page load, plus the reload and a loaded machine's margin.
const RECOVERY_WAIT_MS = 40000;
const WAIT_MS = 15000;
const COOLDOWN_MS = 15000;
// The display state's fields read here do not depend on which drawing is asked about.
const MOCHI = { petId: 'mochi', assetStateId: '00000000' };

async function call(page, command, args) {
  const answer = await invoke(page, command, args);
  assert.equal(answer.ok, true, `${command}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

function watchPhase(main) {
  return main.evaluate(() => document.body.dataset.petBootstrap ?? null);
}

// What the pet page shows: "stalled" for the held-back load, "stage" once it draws the pet.
function petPageShows(petPage) {
  return petPage.evaluate(() => {
    if (document.querySelector('[data-stalled-first-load]') !== null) {
      return 'stalled';
    }
    return document.querySelector('.pet-stage') !== null ? 'stage' : 'nothing yet';
  });
}

// By its title and size: the snapshot cover above it has the same size and stays mapped.
async function petWindow(display) {
  return (await visibleWindowsTitled(display, `^${PET_TITLE}$`)).find(
    (window) => window.width === PET_SIZE.width && window.height === PET_SIZE.height,
  );
}

// Whether the middle of the pet's stage on screen differs from the desktop beside the window.
async function stageDrawn(display, window, shot) {
  await screenshot(display, shot);
  const y = window.y + BAND + STAGE / 2;
  const [middle] = await pixels(shot, { x: window.x + STAGE / 2, y, width: 1, height: 1 });
  const [beside] = await pixels(shot, { x: window.x + window.width + 6, y, width: 1, height: 1 });
  return ['r', 'g', 'b'].some((c) => Math.abs(middle[c] - beside[c]) > 4);
}

export function petPageStall(context) {
  return group(
    'pet page that never comes up',
    async () => {
      const app = await launchApp({
        ...context,
        name: 'pet-page-stall',
        args: ['--autostart'],
        env: { ZORLAN_E2E_STALL_FIRST_PET_PAGE: '1' },
        beforeStart: seedLocalPet,
      });
      return { value: { ...context, app }, release: () => app.close() };
    },
    [
      [
        'the hidden main window has the stalled pet page reloaded once, and the pet shows',
        async ({ app, display, outputDir }) => {
          const channel = process.env.E2E_BUILD_CHANNEL || 'dev';
          if (channel !== 'dev') {
            console.log(`    skipped: a ${channel} build has no stall switch`);
            return;
          }
          const main = await app.page(WINDOW_URLS.main);
          const petPage = await app.page(WINDOW_URLS.pet);
          assert.equal(await call(main, 'plugin:window|is_visible'), false, 'main starts hidden');

          // Held back: the page draws and reports nothing, and the pet's panel stays empty.
          await poll(WAIT_MS, 'the held-back pet page', async () =>
            (await petPageShows(petPage)) === 'stalled' ? true : undefined,
          );
          await petPage.evaluate(() => {
            window.__e2eStalledDocument = true;
          });
          const stalled = await call(main, 'get_pet_display_state', MOCHI);
          assert.equal(stalled.rendererHasPresentedFrame, false, JSON.stringify(stalled));
          assert.equal(stalled.shouldShow, false, JSON.stringify(stalled));
          const panel = await poll(WAIT_MS, "the pet's panel", () => petWindow(display));
          const emptyShot = join(outputDir, 'pet-page-stalled.png');
          assert.equal(await stageDrawn(display, panel, emptyShot), false, 'nothing drawn yet');

          // The watch waits out the cool-down, then has the page reloaded.
          const recovered = await poll(RECOVERY_WAIT_MS, 'the main window to recover', async () =>
            (await watchPhase(main)) === 'recovered' ? Date.now() : undefined,
          );
          // The cool-down counts from the pet page's load, which came after the launch.
          const after = recovered - app.startedAtEpochMs;
          assert.ok(after >= COOLDOWN_MS, `recovered ${after} ms after the launch`);

          // A new document, which comes up: it draws, reports and the pet is on the desktop.
          await poll(WAIT_MS, 'the reloaded pet page to draw', async () => {
            const fresh = await petPage.evaluate(() => window.__e2eStalledDocument !== true);
            return fresh && (await petPageShows(petPage)) === 'stage' ? true : undefined;
          });
          const shown = await poll(WAIT_MS, 'the pet shown by the native side', async () => {
            const state = await call(main, 'get_pet_display_state', MOCHI);
            return state.rendererHasPresentedFrame && state.windowLogicallyVisible
              ? state
              : undefined;
          });
          assert.equal(shown.petEnabled, true);
          const drawnShot = join(outputDir, 'pet-page-recovered.png');
          await poll(WAIT_MS, 'the pet drawn on the desktop', async () => {
            const window = await petWindow(display);
            return window && (await stageDrawn(display, window, drawnShot)) ? true : undefined;
          });
          console.log(`    screenshots: ${emptyShot} ${drawnShot}`);
          assert.equal(await call(main, 'plugin:window|is_visible'), false, 'main stayed hidden');
          assert.equal(await watchPhase(main), 'recovered');
          assert.equal(petPage.url(), WINDOW_URLS.pet, 'the stall flag left the address');
        },
      ],
    ],
  );
}
