// A wellness invitation as a user meets it: with the pet's wellness clips cached and the
// published configuration inviting at once, the pet takes its alert pose and shows the bubble by
// itself; a click on the bubble starts the break: the pet leaves, the overlay plays the activity,
// Escape ends it, the pet walks back in and the overlay goes. The scheduler's and the overlay's
// messages reach the back end's diagnostics intake through the main window.

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { WINDOW_URLS } from '../lib/app.mjs';
import { invoke } from '../lib/bridge.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { click as press, waitForElement } from '../lib/page_elements.mjs';
import { clickInPet, openSkillMenu, playingSkill } from '../lib/pet_pointer.mjs';
import { group } from '../lib/runner.mjs';
import { CONFIG_FOLDER } from '../lib/settings.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { poll } from '../lib/wait.mjs';
import { bubbleCentre, cachePetClip, INVITE_AT_ONCE, PET_TITLE, petShown, shownOverlay } from '../lib/wellness.mjs';
import { startWindowManager } from '../lib/window_manager.mjs';
import { click, keys, screenshot, visibleWindowsTitled } from '../lib/x11.mjs';

const WAIT_MS = 30000;
const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const HANDOFF = ['39-idle-stand-alert-paw-wave', '32-tr-stand-exit-right', '29-tr-walk-in-sit-front'];
const STRETCH = ['30-tr-sit-to-stretch', '31-idle-stretch-subtle'];
const SURVEY_FLAG = 'corvelle:wellness-survey-qualified:v1';

async function call(page, name, args) {
  const answer = await invoke(page, name, args);
  assert.equal(answer.ok, true, `${name}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

// The local pet lists its wellness clips where the cache publishes them; wellness starts off so
// nothing is offered before they are there.
function seedPetWithClips(env) {
  const folder = join(env.XDG_CONFIG_HOME, CONFIG_FOLDER);
  const clips = join(env.XDG_DATA_HOME, CONFIG_FOLDER, 'pets', 'mochi', 'keyed-videos');
  mkdirSync(folder, { recursive: true });
  writeFileSync(
    join(folder, 'settings.json'),
    JSON.stringify({
      activePetId: 'mochi',
      pets: [
        {
          id: 'mochi',
          name: 'Mochi',
          generatedVideoPaths: [...HANDOFF, ...STRETCH].map((slot) => join(clips, `${slot}.mov`)),
        },
      ],
      petEnabled: true,
      wellnessEnabled: false,
      locale: 'en',
      localeInitialized: true,
    }),
  );
}

async function setUp(context) {
  const stopWindowManager = await startWindowManager(context.display);
  let services;
  try {
    services = await launchWithLocalServices(context, 'wellness-invitation', {
      beforeStart: seedPetWithClips,
      prepareBackend: (backend) => backend.publishWellnessConfig(INVITE_AT_ONCE, 3),
      loadAllPages: false,
    });
    const { app, backend } = services;
    const main = await app.page(WINDOW_URLS.main);
    const petPage = await app.page(WINDOW_URLS.pet);
    await poll(WAIT_MS, 'the pet on the desktop', () => petShown(context.display));
    for (const slot of [...HANDOFF, ...STRETCH]) {
      await cachePetClip(main, backend, app.env, slot);
    }
    return {
      value: { ...context, ...services, main, petPage },
      release: async () => {
        await services.stop();
        await stopWindowManager();
      },
    };
  } catch (error) {
    await services?.stop();
    await stopWindowManager();
    throw error;
  }
}

export function wellnessInvitation(context) {
  return group('wellness invitation from the pet', () => setUp(context), [
    [
      'a walk off chosen from the skill menu holds the due invitation back until the pet is back',
      async ({ display, main, petPage }) => {
        await openSkillMenu(display, petPage);
        await clickInPet(display, petPage, '.skill-menu__skill[data-skill="walk-off-screen"]');
        await poll(WAIT_MS, 'the walk off playing', async () =>
          (await playingSkill(petPage)) === 'walk-off-screen' ? true : undefined,
        );
        // Wellness comes on with its media ready and no wait: an invitation is due at once.
        await call(main, 'set_wellness_preferences', { enabled: true, frequency: 'balanced' });
        let looks = 0;
        while ((await playingSkill(petPage)) !== null) {
          const seen = await petPage.evaluate(() => ({
            bubble: document.querySelector('.wellness-bubble[data-phase="visible"]') !== null,
            run: document.querySelector('.pet-experience')?.getAttribute('data-showing'),
          }));
          assert.deepEqual(seen, { bubble: false, run: 'false' }, 'nothing is offered while the pet is away');
          looks += 1;
          await delay(250);
        }
        assert.ok(looks >= 4, `the walk off was watched ${looks} times`);
        const bubble = await poll(2 * WAIT_MS, 'the invitation once the pet is back', () => bubbleCentre(petPage));
        assert.equal(bubble.event, 'stretch');
      },
    ],
    [
      'the pet invites by itself; a click on the bubble runs the break and the pet walks back',
      async ({ app, backend, browser, display, main, outputDir, petPage }) => {
        // On already when the group's first case ran.
        await call(main, 'set_wellness_preferences', { enabled: true, frequency: 'balanced' });
        const bubble = await poll(2 * WAIT_MS, 'the invitation bubble', () => bubbleCentre(petPage));
        assert.equal(bubble.event, 'stretch');
        const pose = await petPage.evaluate(() =>
          document.querySelector('.pet-experience')?.getAttribute('data-showing'),
        );
        assert.equal(pose, 'true', 'the invitation clip holds the stage');
        const bubbleShot = join(outputDir, 'wellness-invitation-bubble.png');
        await screenshot(display, bubbleShot);
        console.log(`    screenshot: ${bubbleShot}`);

        // The click, as the user's pointer makes it, at the bubble's place on the screen.
        const [pet] = await visibleWindowsTitled(display, PET_TITLE);
        await click(
          display,
          {
            x: pet.x + Math.round(bubble.x * bubble.scale),
            y: pet.y + Math.round(bubble.y * bubble.scale),
          },
          1,
        );
        await poll(WAIT_MS, 'the break on screen', async () => {
          const state = await call(main, 'get_screensaver_state');
          return state.isShowing && state.wellnessPresented && (await shownOverlay(display))
            ? true
            : undefined;
        });
        assert.deepEqual(await visibleWindowsTitled(display, PET_TITLE), [], 'the pet left');
        const overlayPage = await app.page(WINDOW_URLS.screensaver);
        await poll(WAIT_MS, 'the activity playing', () =>
          overlayPage.evaluate(() => {
            const video = document.querySelector('video.activity-video[data-visible="true"]');
            return video !== null && !video.paused ? true : undefined;
          }),
        );
        const breakShot = join(outputDir, 'wellness-invitation-break.png');
        await screenshot(display, breakShot);
        console.log(`    screenshot: ${breakShot}`);

        // The run's warnings, to tell a resumed walk-in from one that was given up.
        await petPage.evaluate(() => {
          window.__runWarnings = [];
          const warn = console.warn.bind(console);
          console.warn = (...args) => {
            window.__runWarnings.push(String(args[0]));
            warn(...args);
          };
        });
        await keys(display, 'Escape');
        // The user hides the pet while it walks back in, and shows it again: the walk-in plays
        // on from where it stopped.
        await poll(WAIT_MS, 'the walk-in on screen with the overlay gone', async () => {
          const clip = await petPage.evaluate(
            () => document.querySelector('.pet-experience video[data-visible="true"]')?.dataset.clip ?? '',
          );
          return clip.includes('29-tr-walk-in-sit-front') && !(await shownOverlay(display)) ? true : undefined;
        }, 20);
        await call(main, 'hide_pet');
        await poll(WAIT_MS, 'the walk-in interrupted', () =>
          petPage.evaluate(() =>
            window.__runWarnings.some((line) => line.includes('walk-in interrupted')) ? true : undefined,
          ),
        ).catch(async (error) => {
          const seen = await petPage.evaluate(() => ({
            visibility: document.visibilityState,
            warnings: window.__runWarnings,
            clip: document.querySelector('.pet-experience video[data-visible="true"]')?.dataset.clip ?? null,
          }));
          throw new Error(`${error.message}; the pet page shows ${JSON.stringify(seen)}`);
        });
        await call(main, 'show_pet');
        // The clips the pet's stage shows on the way back: the walk-in is one of them.
        const returning = new Set();
        await poll(WAIT_MS, 'the overlay gone and the pet back', async () => {
          const clip = await petPage.evaluate(() => {
            const video = document.querySelector('.pet-experience video[data-visible="true"]');
            return video === null ? null : decodeURIComponent(new URL(video.currentSrc).pathname);
          });
          if (clip !== null) {
            returning.add(clip.split('/').pop().replace(/\.[^.]*$/, ''));
          }
          return !(await shownOverlay(display)) && (await petShown(display)) && returning.size > 0
            ? true
            : undefined;
        }, 50);
        assert.ok(returning.has('29-tr-walk-in-sit-front'), JSON.stringify([...returning]));
        // The pet's own walk-in ran: its run went back to the daily drawing by the walk-in's end.
        await poll(WAIT_MS, 'the pet run back to the daily drawing', () =>
          petPage.evaluate(() =>
            document.querySelector('.pet-experience')?.getAttribute('data-showing') === 'false'
              ? true
              : undefined,
          ),
        );
        const warnings = await petPage.evaluate(() => window.__runWarnings);
        assert.ok(
          warnings.some((line) => line.includes('walk-in interrupted; resuming (1 of 2)')),
          JSON.stringify(warnings),
        );
        assert.ok(
          !warnings.some((line) => /recovering daily handoff|walk-in stopped/.test(line)),
          JSON.stringify(warnings),
        );
        // The pet is back where it stood when it invited.
        const [back] = await visibleWindowsTitled(display, PET_TITLE);
        assert.deepEqual(
          { x: back.x, y: back.y, width: back.width, height: back.height },
          { x: pet.x, y: pet.y, width: pet.width, height: pet.height },
        );
        const backShot = join(outputDir, 'wellness-invitation-back.png');
        await screenshot(display, backShot);
        console.log(`    screenshot: ${backShot}`);

        const flag = await main.evaluate((key) => window.localStorage.getItem(key), SURVEY_FLAG);
        assert.equal(flag, 'true', 'the join qualifies for the wellness survey');

        // The intake takes an account's records: signing in sends what the break reported.
        await press(main, 'button', /^General settings$/);
        await waitForElement(main, '[role="dialog"] h2', /^Settings$/);
        await signInWithGoogle(main, browser, '.settings-account');
        // The scheduler's records of the pet and this invitation; clicks, views of the activity
        // and decision snapshots never reach the intake.
        let records = [];
        const wanted = [
          'wellness_resources_ready',
          'wellness_invitation_triggered',
          'wellness_invitation_requested',
          'wellness_bubble_view',
        ];
        await poll(WAIT_MS, 'the invitation records at the intake', async () => {
          await main.evaluate(() => window.dispatchEvent(new Event('online')));
          records = (await backend.diagnostics()).filter((record) => wanted.includes(record.name));
          return wanted.every((name) => records.some((record) => record.name === name)) ? true : undefined;
        }).catch((error) => {
          throw new Error(`${error.message}; the intake has ${JSON.stringify(records).slice(0, 2000)}`);
        });
        const props = (name) => {
          const record = records.find((r) => r.name === name);
          return record.properties ?? record;
        };
        const triggered = props('wellness_invitation_triggered');
        assert.equal(triggered.event_id, 'stretch', JSON.stringify(triggered));
        assert.equal(triggered.trigger_source, 'first_bubble');
        assert.equal(props('wellness_invitation_requested').request_id, triggered.request_id);
        const view = props('wellness_bubble_view');
        assert.equal(view.request_id, triggered.request_id);
        assert.equal(view.entry, 'stretch');
        assert.equal(view.first_or_repeat, 'first');
        const ready = props('wellness_resources_ready');
        assert.equal(ready.pet_id, 'mochi', JSON.stringify(ready));
        assert.equal(ready.ready_activity_count, 1);
      },
    ],
    [
      'the desktop reports its idle time, which drops after a key press',
      async ({ display, main }) => {
        await new Promise((resolve) => setTimeout(resolve, 1500));
        const before = await call(main, 'get_recent_input_activity');
        assert.equal(before.available, true, JSON.stringify(before));
        assert.ok(before.idleMs >= 1000, JSON.stringify(before));
        await keys(display, 'shift');
        const after = await call(main, 'get_recent_input_activity');
        assert.equal(after.available, true);
        assert.ok(after.idleMs < before.idleMs, `${after.idleMs} < ${before.idleMs}`);
      },
    ],
  ]);
}
