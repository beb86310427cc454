// The skills page of the main window as a user meets it, signed in against the local back end
// and identity service: Skills in the header opens the page,
// a skill's button hands its tutorial to the pet, which shows the hint while the main window
// steps back; Done on the hint gives the pet window its compact layout again. The pet's own
// Skills button opens its skill menu, and Wand watch chosen there by pointer shows the wand
// cursor's panel until the skill ends; the playback's and the menu's steps then reach the
// back end's diagnostics intake through the main window. "Try it" on the hint plays the hinted
// skill; the main window records what became of the hint it handed over.

import assert from 'node:assert/strict';
import { join } from 'node:path';

import { WINDOW_URLS } from '../lib/app.mjs';
import { onlyAccountUid } from '../lib/identity.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { click, waitForElement } from '../lib/page_elements.mjs';
import { group } from '../lib/runner.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { trackedEvents } from '../lib/tracked_events.mjs';
import { poll } from '../lib/wait.mjs';
import { screenshot, visibleWindowsTitled } from '../lib/x11.mjs';
import {
  call,
  COMPACT_HEIGHT,
  MAIN_TITLE,
  onlyWindow,
  PET_TITLE,
  SERVER_ID,
  seedSmallPet,
  TUTORIAL,
  WAIT_MS,
} from './skill_tutorial.mjs';

const SIGN_IN_WAIT_MS = 60000;
const CURSOR_TITLE = '^skill cursor$';
// The pointer-watch skill shows its cursor for 8 s.
const POINTER_WATCH_WAIT_MS = 20000;

// Signs in and makes the account's one pet the active one, in the back end and the native cache.
async function signedInWithPet(services, display) {
  const { app, backend, browser, identityUrl } = services;
  const main = await app.page(WINDOW_URLS.main);
  const tracked = trackedEvents(main);
  const petPage = await app.page(WINDOW_URLS.pet);
  await click(main, 'button', /^General settings$/);
  await waitForElement(main, '[role="dialog"] h2', /^Settings$/);
  await signInWithGoogle(main, browser, '.settings-account');
  const uid = await poll(SIGN_IN_WAIT_MS, 'the account in the identity service', () =>
    onlyAccountUid(identityUrl).catch(() => undefined),
  );
  const pet = { serverId: SERVER_ID, name: 'Kumo', updatedAt: '2026-12-01T00:00:00Z' };
  await backend.setPets(uid, [pet]);
  await poll(SIGN_IN_WAIT_MS, "the main window's read of the account's pets", async () =>
    (await backend.received('/api/pets')).length > 0 ? true : undefined,
  );
  await click(main, '[role="dialog"] button', /^Close settings$/);
  await call(main, 'get_user_pet_cache', { uid });
  await call(main, 'set_user_pets', { uid, pets: [pet] });
  await call(main, 'switch_active_user_pet', { serverId: SERVER_ID });
  await poll(WAIT_MS, 'the compact pet window', async () =>
    (await onlyWindow(display, PET_TITLE)).height === COMPACT_HEIGHT ? true : undefined,
  );
  return { main, petPage, backend, tracked };
}

// The stages of "skill_optional_practice" the main window has recorded so far.
function practiceStages(tracked) {
  return tracked
    .filter((logged) => logged.event === 'skill_optional_practice')
    .map((logged) => logged.properties);
}

async function shot(display, outputDir, name) {
  const path = join(outputDir, `skill-tutorial-page-${name}.png`);
  await screenshot(display, path);
  console.log(`    screenshot: ${path}`);
}

export function skillTutorialPage(context) {
  const { display, outputDir } = context;
  return group(
    'skill tutorial page',
    async () => {
      const services = await launchWithLocalServices(context, 'skill-tutorial-page', {
        beforeStart: seedSmallPet,
      });
      try {
        return { value: await signedInWithPet(services, display), release: () => services.stop() };
      } catch (error) {
        await services.stop();
        throw error;
      }
    },
    [
      [
        "a skill's button hands the tutorial over: the pet shows the hint, the main window hides",
        async ({ main, petPage }) => {
          await click(main, '.shell-header button', /^Skills$/);
          await waitForElement(main, '.skill-tutorial-page__title', /^Skills$/);
          await shot(display, outputDir, 'page');
          await click(main, '.skill-tutorial-page__skill[data-skill="high-five"]', /^High five$/);
          await waitForElement(petPage, '.skill-hint__title', /^Try High five$/);
          const pet = await poll(WAIT_MS, 'the pet window in the tutorial layout', async () => {
            const now = await onlyWindow(display, PET_TITLE);
            return now.height === TUTORIAL.height ? now : undefined;
          });
          assert.equal(pet.width, TUTORIAL.width);
          await poll(WAIT_MS, 'the main window to hide', async () =>
            (await visibleWindowsTitled(display, MAIN_TITLE)).length === 0 ? true : undefined,
          );
          await shot(display, outputDir, 'hint');
        },
      ],
      [
        'Try it on the hint plays the skill; the main window records the hint shown and the try',
        async ({ petPage, tracked }) => {
          await click(petPage, '.skill-hint__try', /^Try it$/);
          // No high-five pose is cached for this pet: the try fails, and the hint stays.
          const stages = await poll(WAIT_MS, 'the practice records in the main window', async () => {
            const now = practiceStages(tracked);
            return now.some((p) => p.stage === 'failed') ? now : undefined;
          });
          assert.deepEqual(
            stages.map((p) => p.stage),
            ['shown', 'attempted', 'failed'],
          );
          for (const p of stages) {
            assert.equal(p.skill, 'high_five');
            assert.equal(p.pet_id, SERVER_ID);
            assert.equal(p.entry, 'skill_hint');
          }
          assert.equal(stages[1].intent_id, stages[2].intent_id);
          assert.equal(stages[2].reason, 'resources-unavailable');
          await waitForElement(petPage, '.skill-hint__title', /^Try High five$/);
        },
      ],
      [
        'Done on the hint brings the compact pet window back',
        async ({ petPage, tracked }) => {
          await click(petPage, '.skill-hint__dismiss', /^Done$/);
          await poll(WAIT_MS, 'the dismissal recorded in the main window', async () =>
            practiceStages(tracked).some((p) => p.stage === 'dismissed' && p.reason === 'user_dismissed')
              ? true
              : undefined,
          );
          await poll(WAIT_MS, 'the compact pet window', async () =>
            (await onlyWindow(display, PET_TITLE)).height === COMPACT_HEIGHT ? true : undefined,
          );
          assert.equal(await petPage.evaluate(() => document.querySelector('.skill-hint')), null);
          await shot(display, outputDir, 'dismissed');
        },
      ],
      [
        "Wand watch from the pet's skill menu shows the wand cursor until the skill ends",
        async ({ petPage }) => {
          await click(petPage, '.skill-menu-toggle', /^Skills$/);
          await waitForElement(petPage, '.skill-menu[role="menu"] [data-skill="sit"]', /^Sit$/);
          const grown = await poll(WAIT_MS, 'the pet window in the skill menu layout', async () => {
            const now = await onlyWindow(display, PET_TITLE);
            return now.height > COMPACT_HEIGHT ? now : undefined;
          });
          // The page lays itself out at the new size before the menu's cover goes.
          await poll(WAIT_MS, 'the menu laid out in the grown window', async () =>
            (await petPage.evaluate(() => window.innerHeight)) === grown.height ? true : undefined,
          );
          await new Promise((resolve) => setTimeout(resolve, 500));
          await shot(display, outputDir, 'menu');
          await click(petPage, '.skill-menu__skill[data-skill="wand-watch"]', /^Wand watch$/);
          await poll(WAIT_MS, 'the compact pet window', async () =>
            (await onlyWindow(display, PET_TITLE)).height === COMPACT_HEIGHT ? true : undefined,
          );
          await poll(WAIT_MS, 'the wand cursor panel', async () =>
            (await visibleWindowsTitled(display, CURSOR_TITLE)).length === 1 ? true : undefined,
          );
          await shot(display, outputDir, 'wand');
          await poll(POINTER_WATCH_WAIT_MS, 'the cursor panel to go when the skill ends', async () =>
            (await visibleWindowsTitled(display, CURSOR_TITLE)).length === 0 ? true : undefined,
          );
          assert.equal(await petPage.evaluate(() => document.querySelector('.skill-menu')), null);
        },
      ],
      [
        "the wand watch's and the skill menu's steps reach the diagnostics intake",
        async ({ main, backend }) => {
          let records = [];
          const found = (name, wanted) =>
            records.find(
              (record) =>
                record.name === name &&
                Object.entries(wanted).every(([key, value]) => (record.properties ?? record)[key] === value),
            );
          await poll(WAIT_MS, 'the skill records at the intake', async () => {
            // The outbox uploads at once when the page comes back online.
            await main.evaluate(() => window.dispatchEvent(new Event('online')));
            records = await backend.diagnostics();
            return found('skill_interaction_diagnostic', { skill: 'wand_watch', stage: 'completed' }) &&
              found('skill_menu_diagnostic', { menu_mode: 'open', stage: 'finished' })
              ? true
              : undefined;
          }).catch((error) => {
            const skills = records.filter((record) => record.name.startsWith('skill_'));
            throw new Error(`${error.message}; the intake has ${JSON.stringify(skills).slice(0, 2000)}`);
          });
          const started = found('skill_interaction_diagnostic', { skill: 'wand_watch', stage: 'started' });
          const completed = found('skill_interaction_diagnostic', { skill: 'wand_watch', stage: 'completed' });
          assert.ok(started, 'the start of the wand watch');
          const props = (record) => record.properties ?? record;
          assert.equal(props(completed).intent_id, props(started).intent_id);
          assert.equal(props(completed).pet_id, SERVER_ID);
          assert.equal(props(completed).entry, 'skill_menu');
          const opened = props(found('skill_menu_diagnostic', { menu_mode: 'open', stage: 'finished' }));
          assert.equal(typeof opened.trace_id, 'string');
          assert.equal(opened.presentation_phase, 'skill-menu');
        },
      ],
    ],
  );
}
