// A wellness break with the pet's own clips, as the pet page announces one: the clips come from
// the local back end through the pet asset cache, the overlay's page loads on demand, presents,
// plays them in order on its two surfaces under the countdown, and Escape ends it; with no pet
// run involved, the native fallback brings the pet back. A clip that cannot be read ends the
// break and is dropped from the cache.

import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { startBackend } from '../lib/backend.mjs';
import { invoke } from '../lib/bridge.mjs';
import { group } from '../lib/runner.mjs';
import { seedLocalPet } from '../lib/settings.mjs';
import { poll } from '../lib/wait.mjs';
import { breakPresented, cachePetClip, PET_TITLE, petShown, shownOverlay } from '../lib/wellness.mjs';
import { startWindowManager } from '../lib/window_manager.mjs';
import { keys, screenshot, visibleWindowsTitled } from '../lib/x11.mjs';

const WAIT_MS = 20000;
// The native fallback returns the pet 6 s after a break ends without the pet's own return.
const PET_RETURN_MS = 15000;
const STRETCH = ['30-tr-sit-to-stretch', '31-idle-stretch-subtle', '31-idle-stretch-subtle'];
const DRINK = [
  '36-tr-sit-to-drink-water-bowl',
  '37-idle-sit-drink-water-bowl',
  '37-idle-sit-drink-water-bowl',
  '38-tr-drink-to-sit-water-bowl-meow',
];

async function call(page, name, args, timeoutMs) {
  const answer = await invoke(page, name, args, timeoutMs);
  assert.equal(answer.ok, true, `${name}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

// The overlay page's visible clip: its surface and the slot its file is named after.
function visibleClip(page) {
  return page.evaluate(() => {
    const video = document.querySelector('video.activity-video[data-visible="true"]');
    if (video === null || video.paused || video.readyState < 2) {
      return null;
    }
    const file = decodeURIComponent(new URL(video.currentSrc).pathname).split('/').pop();
    return { surface: video.dataset.slot, slot: file.replace(/\.[^.]*$/, '') };
  });
}

function panel(page) {
  return page.evaluate(() => {
    const countdown = document.querySelector('.wellness-panel__countdown');
    return countdown === null
      ? null
      : {
          title: document.querySelector('.wellness-panel__title')?.textContent,
          countdown: countdown.textContent,
        };
  });
}

// Announces a break from the pet page and releases it at once, as a run does after its exit.
async function startBreak(app, petPage, eventId, videoPaths) {
  const generation = await call(petPage, 'show_wellness', {
    eventId,
    petId: 'mochi',
    title: 'Stretch with Mochi',
    description: 'Stand up and reach for the ceiling.',
    videoPaths,
  });
  assert.equal(await call(petPage, 'release_wellness_presentation', { generation }), null);
  const overlayPage = await app.page(WINDOW_URLS.screensaver);
  return { generation, overlayPage };
}

async function setUp(context) {
  const stopWindowManager = await startWindowManager(context.display);
  let backend;
  let app;
  try {
    backend = await startBackend({ logDir: context.logDir, name: 'backend-wellness' });
    app = await launchApp({
      ...context,
      name: 'wellness-break',
      loadAllPages: false,
      beforeStart: seedLocalPet,
    });
    const main = await app.page(WINDOW_URLS.main);
    const petPage = await app.page(WINDOW_URLS.pet);
    await poll(WAIT_MS, 'the pet on the desktop', () => petShown(context.display));
    const clips = {};
    for (const slot of new Set([...STRETCH, ...DRINK])) {
      clips[slot] = await cachePetClip(main, backend, app.env, slot);
    }
    return {
      value: { ...context, app, main, petPage, clips },
      release: async () => {
        await app.close();
        await backend.stop();
        await stopWindowManager();
      },
    };
  } catch (error) {
    await app?.close();
    await backend?.stop();
    await stopWindowManager();
    throw error;
  }
}

export function wellnessBreak(context) {
  return group('wellness break with the pet clips', () => setUp(context), [
    [
      'the clips play in order on alternating surfaces under the countdown; Escape ends the break',
      async ({ app, clips, display, main, outputDir, petPage }) => {
        const { generation, overlayPage } = await startBreak(
          app,
          petPage,
          'stretch',
          STRETCH.map((slot) => clips[slot]),
        );
        await breakPresented(main, generation, WAIT_MS);
        assert.ok(await shownOverlay(display), 'the break covers the screen');
        assert.deepEqual(await visibleWindowsTitled(display, PET_TITLE), [], 'the pet is away');
        const firstShot = join(outputDir, 'wellness-break-first-frame.png');
        await screenshot(display, firstShot);
        console.log(`    screenshot: ${firstShot}`);

        // Every change of the visible clip, until the last one plays.
        const seen = [];
        await poll(3 * WAIT_MS, 'every clip of the break on screen', async () => {
          const clip = await visibleClip(overlayPage);
          const last = seen.at(-1);
          if (clip !== null && (last?.surface !== clip.surface || last?.slot !== clip.slot)) {
            seen.push(clip);
          }
          return seen.length === STRETCH.length ? true : undefined;
        }, 50);
        assert.deepEqual(
          seen.map((clip) => clip.slot),
          STRETCH,
          'the clips in their order',
        );
        assert.deepEqual(
          seen.map((clip) => clip.surface),
          ['0', '1', '0'],
          'each clip on the other surface',
        );

        const shown = await poll(WAIT_MS, 'the countdown', () =>
          panel(overlayPage).then((p) => p ?? undefined),
        );
        assert.equal(shown.title, 'Stretch with Mochi');
        assert.match(shown.countdown, /^\d\d:\d\d$/);
        const countdownShot = join(outputDir, 'wellness-break-countdown.png');
        await screenshot(display, countdownShot);
        console.log(`    screenshot: ${countdownShot}`);
        // Escape, as a user presses it, ends the break.
        await keys(display, 'Escape');
        await poll(WAIT_MS, 'the break to end', async () =>
          (await shownOverlay(display)) ? undefined : true,
        );
        const ended = await call(main, 'get_screensaver_state');
        assert.equal(ended.isShowing, false);
        await poll(PET_RETURN_MS, 'the pet back on the desktop', () => petShown(display));
      },
    ],
    [
      'an unreadable clip fails the sequence when its turn comes, ends the break and leaves the cache',
      async ({ app, clips, display, main, petPage }) => {
        const broken = DRINK.at(-1);
        // Spoiled before the break: the engine keeps what it has read of a clip, so a file
        // changed once the page has read it would still play.
        writeFileSync(clips[broken], 'not a video');
        const { generation, overlayPage } = await startBreak(
          app,
          petPage,
          'drink-water',
          DRINK.map((slot) => clips[slot]),
        );
        await breakPresented(main, generation, WAIT_MS);
        const seen = new Set();
        await poll(4 * WAIT_MS, 'the break to end', async () => {
          const clip = await visibleClip(overlayPage).catch(() => null);
          if (clip !== null) {
            seen.add(clip.slot);
          }
          const state = await call(main, 'get_screensaver_state');
          return !state.isShowing && !(await shownOverlay(display)) ? true : undefined;
        }, 50);
        // The clips before it played; it never did.
        assert.deepEqual([...seen], DRINK.slice(0, 2));
        await poll(WAIT_MS, 'the unreadable clip dropped from the cache', async () =>
          existsSync(clips[broken]) ? undefined : true,
        );
        for (const slot of DRINK.slice(0, -1)) {
          assert.ok(existsSync(clips[slot]), `${slot} stays cached`);
        }
        await poll(PET_RETURN_MS, 'the pet back on the desktop', () => petShown(display));
      },
    ],
  ]);
}
