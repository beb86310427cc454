// What an adopted companion brings with it, end to end against the local back end: a companion
// adopted through the onboarding gets, besides the media that show it on the desktop, the
// wellness clips, the assistant tutorial's poses and clips and the pose skills' poses in its own
// folder; with the published configuration inviting at once, the pet invites to a break by
// itself and the break plays the companion's own activity clips; "Assistant tutorial" then opens
// the prelude, and its hand-off starts the tutorial; Beg chosen from the pet's skill menu holds
// the companion's own beg pose.

import assert from 'node:assert/strict';
import { existsSync, statSync } from 'node:fs';
import { join } from 'node:path';

import { nameAndAdopt, openFirstCompanionCertificate } from '../lib/adoption.mjs';
import { APP_ORIGIN, WINDOW_URLS } from '../lib/app.mjs';
import { invoke } from '../lib/bridge.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { click, waitForElement } from '../lib/page_elements.mjs';
import { clickInPet, openSkillMenu, playingSkill } from '../lib/pet_pointer.mjs';
import { group } from '../lib/runner.mjs';
import { CONFIG_FOLDER } from '../lib/settings.mjs';
import { poll, pollWhileMoving } from '../lib/wait.mjs';
import { bubbleCentre, INVITE_AT_ONCE, PET_TITLE, petShown, shownOverlay } from '../lib/wellness.mjs';
import { withWindowManager } from '../lib/window_manager.mjs';
import { click as clickAt, keys, screenshot, visibleWindowsTitled } from '../lib/x11.mjs';
import { accountCache } from './move_in.mjs';

const PET_NAME = 'Clover';
const WAIT_MS = 30000;
// The longest the sweep may go without one more of the pet's files cached: it keys one video
// after another.
const CACHE_STALL_MS = 60000;
// The bound of the cases that wait for the sweep or a whole break.
const CASE_MS = 6 * 60000;
const TUTORIAL_URL = `${APP_ORIGIN}/index.html?assistant-tutorial`;
// What the wellness run plays (the hand-off and every activity's steps) and what the assistant
// tutorial shows, as the pet's folder must hold them.
const WELLNESS_CLIPS = [
  '29-tr-walk-in-sit-front', '30-tr-sit-to-stretch', '31-idle-stretch-subtle', '32-tr-stand-exit-right',
  '33-tr-sit-to-meditation', '34-idle-meditation-breath', '35-tr-meditation-to-stand',
  '36-tr-sit-to-drink-water-bowl', '37-idle-sit-drink-water-bowl', '38-tr-drink-to-sit-water-bowl-meow',
  '39-idle-stand-alert-paw-wave',
];
const TUTORIAL_POSES = ['05-sit-front', '13-skill-dialog-peek-front', '14-skill-dialog-peek-down-left'];
const TUTORIAL_CLIPS = ['09-idle-sit-eat-bowl', '42-skill-dialog-peek-front-blink', '43-skill-dialog-peek-down-left-blink'];
// The poses Beg and High five hold.
const SKILL_POSES = ['15-beg-front', '16-high-five-front'];

async function call(page, name, args) {
  const answer = await invoke(page, name, args);
  assert.equal(answer.ok, true, `${name}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

async function shot(display, outputDir, name) {
  const path = join(outputDir, `adopted-companion-${name}.png`);
  await screenshot(display, path);
  console.log(`    screenshot: ${path}`);
}

// The pet's published files: those its override lists that exist and are not empty, by slot.
function publishedSlots(env, petId) {
  const own = accountCache(env).userPetOverrides?.[petId] ?? {};
  const slots = (paths) =>
    new Set(
      (paths ?? [])
        .filter((path) => existsSync(path) && statSync(path).size > 0)
        .map((path) => path.split('/').pop().replace(/\.[^.]*$/, '')),
    );
  return { poses: slots(own.generatedImagePaths), clips: slots(own.generatedVideoPaths) };
}

export function adoptedCompanion(context) {
  const state = { petId: null };
  const setUp = () =>
    withWindowManager(context.display, async () => ({
      ...context,
      ...(await launchWithLocalServices(context, 'adopted-companion', {
        prepareBackend: (backend) => backend.publishWellnessConfig(INVITE_AT_ONCE, 3),
      })),
    }));
  return group('adopted companion brings its wellness, tutorial and skill media', setUp, [
    [
      'the adopted companion\'s folder gets its wellness clips, tutorial media and skill poses',
      async ({ app, browser, display, outputDir }) => {
        const main = await app.page(WINDOW_URLS.main);
        await openFirstCompanionCertificate(main, browser);
        await nameAndAdopt(main, PET_NAME);
        // The move-in ends with the pet active.
        state.petId = await poll(2 * WAIT_MS, 'the adopted pet active', () => {
          const cache = accountCache(app.env);
          return cache.activePetId !== undefined && cache.activePetId !== null ? cache.activePetId : undefined;
        });
        const wanted = { poses: [...TUTORIAL_POSES, ...SKILL_POSES], clips: [...WELLNESS_CLIPS, ...TUTORIAL_CLIPS] };
        // The account's cache file is rewritten in place: a read in the middle of a write keeps
        // the last answer.
        let missing = [...wanted.poses, ...wanted.clips];
        const look = () => {
          try {
            const published = publishedSlots(app.env, state.petId);
            missing = [
              ...wanted.poses.filter((slot) => !published.poses.has(slot)),
              ...wanted.clips.filter((slot) => !published.clips.has(slot)),
            ];
          } catch {
            // Read again at the next look.
          }
          return missing;
        };
        await pollWhileMoving(
          CACHE_STALL_MS,
          "the companion's wellness, tutorial and skill media in its folder",
          () => (look().length === 0 ? true : undefined),
          () => missing.length,
          500,
        ).catch((error) => {
          throw new Error(`${error.message}; still missing ${JSON.stringify(missing)}`);
        });
        // The files lie in the pet's own folders, where the cache keeps a pet's media.
        const folder = join(app.env.XDG_DATA_HOME, CONFIG_FOLDER, 'pets', state.petId);
        for (const slot of wanted.clips) {
          assert.ok(existsSync(join(folder, 'keyed-videos', `${slot}.mov`)), slot);
        }
        for (const slot of wanted.poses) {
          assert.ok(existsSync(join(folder, 'generated-images', `${slot}.png`)), slot);
        }
        await shot(display, outputDir, 'moved-in');
      },
      { timeoutMs: CASE_MS },
    ],
    [
      'the pet invites to a break by itself, and the break plays the companion\'s own clips',
      async ({ app, display, outputDir }) => {
        assert.ok(state.petId, 'the companion of the first case moved in');
        const main = await app.page(WINDOW_URLS.main);
        const petPage = await app.page(WINDOW_URLS.pet);
        const bubble = await poll(2 * WAIT_MS, 'the invitation bubble', () => bubbleCentre(petPage));
        assert.equal(bubble.event, 'stretch');
        await shot(display, outputDir, 'invitation');

        const [pet] = await visibleWindowsTitled(display, PET_TITLE);
        await clickAt(
          display,
          { x: pet.x + Math.round(bubble.x * bubble.scale), y: pet.y + Math.round(bubble.y * bubble.scale) },
          1,
        );
        await poll(WAIT_MS, 'the break on screen', async () => {
          const overlay = await call(main, 'get_screensaver_state');
          return overlay.isShowing && overlay.wellnessPresented && (await shownOverlay(display)) ? true : undefined;
        });
        const overlayPage = await app.page(WINDOW_URLS.screensaver);
        const playing = await poll(WAIT_MS, 'the activity playing', () =>
          overlayPage.evaluate(() => {
            const video = document.querySelector('video.activity-video[data-visible="true"]');
            return video !== null && !video.paused ? decodeURIComponent(new URL(video.currentSrc).pathname) : undefined;
          }),
        );
        assert.match(playing, new RegExp(`/pets/${state.petId}/keyed-videos/3[01]-[a-z-]+\\.mov$`));
        await shot(display, outputDir, 'break');
        await keys(display, 'Escape');
        await poll(WAIT_MS, 'the overlay gone and the pet back', async () =>
          !(await shownOverlay(display)) && (await petShown(display)) ? true : undefined,
        );
        // No further invitation during the tutorial that follows.
        await call(main, 'set_wellness_preferences', { enabled: false, frequency: 'balanced' });
      },
      { timeoutMs: CASE_MS },
    ],
    [
      '"Assistant tutorial" opens the prelude, and its hand-off starts the tutorial',
      async ({ app, display, outputDir }) => {
        assert.ok(state.petId, 'the companion of the first case moved in');
        const main = await app.page(WINDOW_URLS.main);
        await click(main, '.shell-header button', /^Assistant tutorial$/);
        await waitForElement(main, '[data-prelude-stage="gmail"] h2', new RegExp(PET_NAME)).catch(async (error) => {
          await shot(display, outputDir, 'prelude-refused');
          const refusal = await main.evaluate(() => document.querySelector('[data-prelude-notice]')?.textContent ?? null);
          throw new Error(`${error.message}; the notice says ${JSON.stringify(refusal)}`);
        });
        const notice = await main.evaluate(() => document.querySelector('[data-prelude-notice]')?.textContent ?? null);
        assert.equal(notice, null, 'no notice beside the prelude');
        const preludeShot = join(outputDir, 'adopted-companion-prelude.png');
        await main.screenshot({ path: preludeShot });
        console.log(`    screenshot: ${preludeShot}`);
        await click(main, '[data-prelude-stage="gmail"] button', /^Skip for now$/);
        await click(main, '[data-prelude-stage="handoff"] button', /^Start tutorial$/);
        const tutorial = await app.page(TUTORIAL_URL);
        await poll(WAIT_MS, 'the tutorial at its first step', () =>
          tutorial.evaluate(() => {
            const step = document.querySelector('.assistant-tutorial')?.getAttribute('data-step');
            return step === 'summon' ? step : undefined;
          }),
        );
        const started = await main.evaluate(() => document.querySelector('[data-prelude-notice]')?.textContent ?? null);
        assert.equal(started, null, 'the start was not refused');
        await shot(display, outputDir, 'tutorial');
        await keys(display, 'Escape');
        await poll(WAIT_MS, 'the main window and the pet back after Escape', async () =>
          (await visibleWindowsTitled(display, '^Corvelle$')).length > 0 && (await petShown(display))
            ? true
            : undefined,
        );
      },
    ],
    [
      'Beg chosen from the pet\'s skill menu holds the companion\'s own beg pose',
      async ({ app, display, outputDir }) => {
        assert.ok(state.petId, 'the companion of the first case moved in');
        const petPage = await app.page(WINDOW_URLS.pet);
        await openSkillMenu(display, petPage);
        await clickInPet(display, petPage, '.skill-menu__skill[data-skill="beg"]');
        // The pose is drawn: the image has its pixels, they are the pet's own cached file, and it
        // shows inside the window (it lets clicks through, so no hit test finds it).
        const drawn = await poll(WAIT_MS, 'the beg pose drawn', () =>
          petPage.evaluate(() => {
            const pose = document.querySelector('img.pet-skill-pose');
            if (pose === null || !pose.complete || pose.naturalWidth === 0) {
              return undefined;
            }
            const rect = pose.getBoundingClientRect();
            return {
              file: decodeURIComponent(new URL(pose.currentSrc).pathname),
              shown:
                getComputedStyle(pose).visibility === 'visible' &&
                getComputedStyle(pose).opacity === '1' &&
                rect.width > 0 &&
                rect.left >= 0 &&
                rect.top >= 0 &&
                rect.right <= window.innerWidth &&
                rect.bottom <= window.innerHeight,
              skill: document.querySelector('.pet-view')?.getAttribute('data-skill-playing') ?? null,
            };
          }),
        );
        assert.match(drawn.file, new RegExp(`/pets/${state.petId}/generated-images/15-beg-front\\.png$`));
        assert.ok(drawn.shown, 'the pose shows inside the pet window');
        assert.equal(drawn.skill, 'beg');
        assert.ok(await petShown(display), 'the pet window is on the desktop');
        await shot(display, outputDir, 'beg');
        // The pose is held for a while, then the pet is back on its stage.
        await poll(WAIT_MS, 'the beg pose over', async () =>
          (await playingSkill(petPage)) === null &&
          (await petPage.evaluate(() => document.querySelector('img.pet-skill-pose'))) === null
            ? true
            : undefined,
        );
      },
    ],
  ]);
}
