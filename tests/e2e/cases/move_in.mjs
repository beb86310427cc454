// A companion's move-in when its media do not arrive, end to end against the local back end:
// a display video the back end refuses fails the move-in into its recovery dialog and releases
// the pet's hold; Retry, once the video is served, moves the pet in. Then the active pet's
// display videos are deleted while the application runs: its media lists follow the folders and
// the pet page draws the pet instead of a video it can no longer load.

import assert from 'node:assert/strict';
import { readdirSync, readFileSync, rmSync } from 'node:fs';
import { basename, extname, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { nameAndAdopt, openFirstCompanionCertificate } from '../lib/adoption.mjs';
import { WINDOW_URLS } from '../lib/app.mjs';
import { invoke } from '../lib/bridge.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { waitForElement } from '../lib/page_elements.mjs';
import { group } from '../lib/runner.mjs';
import { CONFIG_FOLDER } from '../lib/settings.mjs';
import { poll, pollWhileMoving } from '../lib/wait.mjs';

const PET_NAME = 'Biscuit';
// The refusal waits this long, so that "Moving in" is on screen long enough to be seen.
const REFUSAL_DELAY_MS = 4000;
const FLOW_TIMEOUT_MS = 30000;
// The longest the retried move-in may go without one more of the pet's files cached: the sweep
// that fetches them again first finishes the pass it is in, keying one video after another.
const MOVE_IN_STALL_MS = 45000;
// The active pet's lists are reconciled every 5 s; the page follows the answer.
const RECONCILED_WITHIN_MS = 15000;

export async function control(backend, method, path, body) {
  const answer = await fetch(`${backend.url}${path}`, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await answer.text();
  assert.equal(answer.status, 200, `${method} ${path}: ${text}`);
  return JSON.parse(text);
}

// Refuses these files of the companion until the returned function lets them through again.
async function refuseCompanionVideos(backend, companionId, slots, delayMs = 0) {
  const ids = [];
  for (const slot of slots) {
    const override = { method: 'GET', path: `/media/companions/${companionId}/${slot}.mp4`, status: 403 };
    ids.push((await control(backend, 'POST', '/__test/overrides', delayMs > 0 ? { ...override, delayMs } : override)).id);
  }
  return async () => {
    for (const id of ids) {
      await control(backend, 'DELETE', `/__test/overrides/${id}`);
    }
  };
}

// The Daily videos of the companion's species, as the back end configures them: those the
// display needs and the others.
async function videoSlots(backend, species) {
  const answer = await fetch(`${backend.url}/api/resource-config/${species}`);
  assert.equal(answer.status, 200);
  const videos = (await answer.json()).resources.daily.assets.filter((a) => a.kind === 'transition_video');
  const display = videos.filter((a) => a.requiredFor.includes('pet.display')).map((a) => a.slot);
  return { display, others: videos.map((a) => a.slot).filter((slot) => !display.includes(slot)) };
}

// The signed-in account's pet cache as the application keeps it on disk.
export function accountCache(env) {
  const folder = join(env.XDG_CONFIG_HOME, CONFIG_FOLDER, 'user_pets');
  const [file] = readdirSync(folder).filter((name) => name.endsWith('.json'));
  return JSON.parse(readFileSync(join(folder, file), 'utf8'));
}

async function shot(page, outputDir, name) {
  const path = join(outputDir, `move-in-${name}.png`);
  await page.screenshot({ path });
  console.log(`    screenshot: ${path}`);
}

async function moveInTarget(main) {
  const answer = await invoke(main, 'get_pet_move_in_target');
  assert.equal(answer.ok, true, JSON.stringify(answer.value));
  return answer.value;
}

export function moveIn(context) {
  const { outputDir } = context;
  const state = { companionId: null, petId: null, slots: null };
  return group(
    'move-in of an adopted companion',
    async () => {
      const services = await launchWithLocalServices(context, 'move-in');
      return { value: services, release: () => services.stop() };
    },
    [
      [
        'a refused display video ends the move-in in its recovery dialog and releases the hold',
        async ({ app, backend, browser }) => {
          const main = await app.page(WINDOW_URLS.main);
          try {
            // Adopting: the welcome, the adopt path with its sign-in, the first companion.
            await openFirstCompanionCertificate(main, browser);

            // The certificate names the companion; its videos are refused from now on, the
            // display's after a while so that "Moving in" can be seen, the others at once so
            // that no keying holds the sweep when Retry asks it again.
            state.companionId = await poll(FLOW_TIMEOUT_MS, 'the certificate request', async () => {
              const { requests } = await control(backend, 'GET', '/__test/requests?path=/api/adoption/certificate');
              return requests.filter((request) => request.method === 'POST').at(-1)?.body?.companionId;
            });
            const companions = await control(backend, 'GET', '/api/adoption/companions');
            const { species } = companions.companions.find((c) => c.id === state.companionId);
            state.slots = await videoSlots(backend, species);
            const allowDisplay = await refuseCompanionVideos(backend, state.companionId, state.slots.display, REFUSAL_DELAY_MS);
            const allowOthers = await refuseCompanionVideos(backend, state.companionId, state.slots.others);
            state.allow = async () => {
              await allowDisplay();
              await allowOthers();
            };

            await nameAndAdopt(main, PET_NAME);

            // "Moving in", holding the new pet off the desktop meanwhile.
            await waitForElement(main, '[role="dialog"] h2', new RegExp(`^${PET_NAME} is moving in$`));
            const held = await poll(FLOW_TIMEOUT_MS, 'the move-in hold', async () => (await moveInTarget(main)) ?? undefined);
            state.petId = held.petId;
            await shot(main, outputDir, 'overlay');

            // The refusal fails it: the recovery dialog, with the failure's own text.
            const dialog = await waitForElement(main, '[role="alertdialog"]');
            const text = await dialog.innerText();
            assert.match(text, new RegExp(`${PET_NAME} couldn’t move in`));
            assert.match(text, new RegExp(`Some of ${PET_NAME}’s videos couldn’t be downloaded\\.`));
            assert.match(text, /Details: \S/);
            console.log(`    failure shown: ${JSON.stringify(text)}`);
            await poll(FLOW_TIMEOUT_MS, 'the move-in hold to be released', async () =>
              (await moveInTarget(main)) === null ? true : undefined,
            );
            await shot(main, outputDir, 'recovery');
          } catch (error) {
            await main.screenshot({ path: join(outputDir, 'move-in-failure.png') }).catch(() => {});
            throw error;
          }
        },
      ],
      [
        'Retry, once the videos are served, moves the pet in',
        async ({ app }) => {
          assert.ok(state.allow, 'the move-in of the first case failed');
          const main = await app.page(WINDOW_URLS.main);
          try {
            await state.allow();
            // A display request that reached the back end before the refusal was lifted is still
            // answered 403 after its delay (the pet's lists are reconciled every 5 s, which asks
            // again); a retry that joined that transfer would fail with it.
            await sleep(REFUSAL_DELAY_MS + 500);
            // Retry has the focus: Enter presses it.
            assert.equal(await main.evaluate(() => document.activeElement?.textContent), 'Retry');
            await main.keyboard.press('Enter');
            await waitForElement(main, '[role="dialog"] h2', new RegExp(`^${PET_NAME} is moving in$`));
            const cachedFiles = () => {
              const own = accountCache(app.env).userPetOverrides?.[state.petId];
              return (own?.generatedImagePaths?.length ?? 0) + (own?.generatedVideoPaths?.length ?? 0);
            };
            await pollWhileMoving(
              MOVE_IN_STALL_MS,
              'the retried move-in to end',
              () => main.evaluate(() => document.querySelector('[role="dialog"], [role="alertdialog"]') === null || undefined),
              cachedFiles,
            );
            assert.equal(accountCache(app.env).activePetId, state.petId);
            const active = await waitForElement(main, '.home-pets__pet--active');
            assert.match(await active.innerText(), new RegExp(PET_NAME));
            assert.equal(await moveInTarget(main), null);
          } catch (error) {
            await main.screenshot({ path: join(outputDir, 'move-in-failure.png') }).catch(() => {});
            throw error;
          }
        },
      ],
      [
        'deleted display videos leave the active pet\'s lists, and the pet page draws the pet',
        async ({ app, backend }) => {
          assert.ok(state.petId, 'the pet of the first case moved in');
          const lists = () => accountCache(app.env).userPetOverrides[state.petId];
          const { display } = state.slots;
          const isDisplayVideo = (path) => display.includes(basename(path, extname(path)));
          const deleted = lists().generatedVideoPaths.filter(isDisplayVideo);
          assert.equal(deleted.length, display.length, JSON.stringify(lists().generatedVideoPaths));

          // The files stay gone: the background sweep may not fetch them again meanwhile.
          const allow = await refuseCompanionVideos(backend, state.companionId, display);
          try {
            for (const path of deleted) {
              rmSync(path);
            }
            const videos = await poll(RECONCILED_WITHIN_MS, 'the lists to drop the deleted files', () => {
              const listed = lists().generatedVideoPaths;
              return listed.some((path) => deleted.includes(path)) ? undefined : listed;
            });
            assert.ok(videos.length > 0, 'the other videos are still listed');

            // Without its idle display video the pet page draws the pet.
            const pet = await app.page(WINDOW_URLS.pet);
            await poll(RECONCILED_WITHIN_MS, 'the pet page to draw the pet', () =>
              pet.evaluate(() =>
                document.querySelector('svg[data-pet-media="placeholder"]') !== null &&
                document.querySelector('video[data-pet-media="video"]') === null
                  ? true
                  : undefined,
              ),
            );
            await shot(pet, outputDir, 'pet-page-drawn');
          } finally {
            await allow();
          }
        },
      ],
    ],
  );
}
