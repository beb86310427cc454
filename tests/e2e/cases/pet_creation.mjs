// A user's own pet, end to end: the invite path's move-in registration with two photos, the pet
// created on the local back end, its media generated there and cached by the application, the
// pet window showing it once it has moved in, and the pose skills' poses among its cached media.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { WINDOW_URLS } from '../lib/app.mjs';
import { captureEvents, invokeOk } from '../lib/bridge.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { click, waitForAnimationsToEnd, waitForElement } from '../lib/page_elements.mjs';
import { group } from '../lib/runner.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { poll, pollWhileMoving } from '../lib/wait.mjs';
import { screenshot, visibleWindowsTitled } from '../lib/x11.mjs';

const PET_NAME = 'Kumo';
const MOVE_IN_TIMEOUT_MS = 45000;
// The longest the move-in may go without one more of the pet's files published: a generation
// poll and one keying, at the pace of a loaded machine.
const MOVE_IN_STALL_MS = 30000;
const PET_TITLE = 'Corvelle Pet';

// Files picked in a file input: set through the DevTools protocol, as a file dialog would.
export async function pickFiles(page, selector, files) {
  const session = await page.context().newCDPSession(page);
  try {
    const { root } = await session.send('DOM.getDocument', { depth: 0 });
    const { nodeId } = await session.send('DOM.querySelector', { nodeId: root.nodeId, selector });
    assert.ok(nodeId, `no element ${selector}`);
    await session.send('DOM.setFileInputFiles', { nodeId, files });
  } finally {
    await session.detach().catch(() => {});
  }
}

export async function typeInto(page, selector, text) {
  const field = await waitForElement(page, selector);
  await field.focus();
  await page.keyboard.type(text);
}

export function petCreation(context) {
  return group(
    'creation of a user\'s own pet',
    async () => {
      const services = await launchWithLocalServices(context, 'pet-creation');
      const photos = mkdtempSync(join(tmpdir(), 'e2e-creation-photos-'));
      return {
        value: { ...services, photos },
        release: async () => {
          await services.stop();
          rmSync(photos, { recursive: true, force: true });
        },
      };
    },
    [
      [
        'a registration with two photos becomes the active pet, shown with its generated video, its skill poses cached',
        async ({ app, backend, browser, photos }) => {
          // Jobs finish at once, so that the run is bound by the application's own work.
          const quick = await fetch(`${backend.url}/__test/generation`, {
            method: 'POST',
            headers: { 'Content-Type': 'application/json' },
            body: JSON.stringify({ completionDelayMs: 200 }),
          });
          assert.equal(quick.status, 200, await quick.text());
          const files = ['front.png', 'side.png'].map((name) => join(photos, name));
          files.forEach((file, i) => {
            execFileSync('convert', ['-size', '64x64', `xc:${i === 0 ? 'orange' : 'gray'}`, file]);
          });

          const main = await app.page(WINDOW_URLS.main);
          // The account's cache as the native side announces it to the windows.
          const events = await captureEvents(main);
          try {
            // The welcome, then the invite path, which asks for an account first.
            await click(main, 'button', /^SAY HELLO!$/);
            await waitForElement(main, 'h1, h2', /^Who's joining you today\?$/);
            // The choice slides in from below; a click while it moves lands under it.
            await waitForAnimationsToEnd(main);
            await click(main, '.path-choice__card:first-of-type button', /^Continue$/);
            await waitForElement(main, '[role="dialog"]');
            await signInWithGoogle(main, browser, '[role="dialog"]');

            // The registration, once its resident ID has arrived.
            await waitForElement(main, 'h1', /^Move-in Registration$/);
            await waitForElement(main, '.id-card p', /^ID: CV-\d{2}-[A-Z0-9]{6}$/);
            // The fields are named by their labels, which the element finder does not read.
            await typeInto(main, '.move-in-form input:not([type])', PET_NAME);
            await typeInto(main, '.move-in-form input[inputmode="numeric"]', '3');
            await click(main, 'button', /^Girl$/);
            // The kind of pet decides what is drawn for it: the form asks.
            await click(main, 'button', /^Dog$/);
            await pickFiles(main, 'input[aria-label="Add photo 1"]', files);
            // The photos show as pictures, not as their files' names.
            await waitForElement(main, 'img.move-in-form__thumbnail[alt="Photo 2"]');
            await main.waitForFunction(
              () =>
                [...document.querySelectorAll('img.move-in-form__thumbnail')].every(
                  (img) => img.complete && img.naturalWidth > 0,
                ) && !document.body.textContent.includes('side.png'),
              null,
              { timeout: 15000, polling: 100 },
            );
            const form = join(context.outputDir, 'pet-creation-registration.png');
            await main.screenshot({ path: form, fullPage: true });
            console.log(`    screenshot: ${form}`);
            // The button is below the fold of the main window.
            await main.evaluate(() =>
              document.querySelector('.move-in-form button[type="submit"]').scrollIntoView(),
            );
            await click(main, 'button', /^Make It Official$/);

            // Set up: the flow closes and the home lists the new pet.
            await waitForElement(main, '.home-pets__pet', new RegExp(PET_NAME));
          } catch (error) {
            const path = join(context.outputDir, 'pet-creation-failure.png');
            await main.screenshot({ path, fullPage: true }).catch(() => {});
            console.log(`    screenshot: ${path}`);
            const shown = await main
              .evaluate(() => [...document.querySelectorAll('.onboarding-error')].map((e) => e.textContent))
              .catch(() => []);
            console.log(`    errors shown: ${JSON.stringify(shown)}`);
            throw error;
          }

          // The back end received the registration, both photos and their validation.
          const received = await fetch(`${backend.url}/__test/requests`);
          const { requests } = await received.json();
          const post = requests.find((request) => request.method === 'POST' && request.path === '/api/pets');
          assert.ok(post, JSON.stringify(requests.map((request) => request.path)));
          assert.deepEqual(
            [post.body.name, post.body.ageYears, post.body.sex, post.body.species],
            [PET_NAME, 3, 'girl', 'dog'],
          );
          const uploads = requests.filter((request) => request.method === 'PUT' && request.path.startsWith('/storage/pets/'));
          assert.equal(uploads.length, 2, JSON.stringify(uploads.map((request) => request.path)));
          const validated = requests
            .map((request) => /^\/api\/pets\/([0-9a-f-]{36})\/validate-references$/.exec(request.path)?.[1])
            .filter((id) => id !== undefined);
          assert.equal(new Set(validated).size, 1, JSON.stringify(validated));
          const [petId] = validated;

          // Moved in: the account's active pet is the new one. Watched, not asked for:
          // get_user_pet_cache loads the account's cache again, picks an active pet of its own
          // and writes the file while the downloads it would be waiting for publish into it.
          // The move-in waits for the display videos, keyed one after another at the machine's
          // pace, so the wait lasts while the pet's files keep arriving in the account's cache.
          const announced = () =>
            events
              .named('settings://changed')
              .map((event) => JSON.parse(event.payloadJson).userPetCache);
          const publishedFiles = () => {
            const own = announced().at(-1)?.userPetOverrides?.[petId];
            return (own?.generatedImagePaths?.length ?? 0) + (own?.generatedVideoPaths?.length ?? 0);
          };
          await pollWhileMoving(
            MOVE_IN_STALL_MS,
            'the new pet to become the active pet',
            () => (announced().some((cache) => cache?.activePetId === petId) ? true : undefined),
            publishedFiles,
          );

          // The pet window plays the pet's own keyed idle video.
          const pet = await app.page(WINDOW_URLS.pet);
          const shown = await poll(MOVE_IN_TIMEOUT_MS, 'the pet page to play a keyed video', () =>
            pet.evaluate(() => {
              const video = document.querySelector('video[data-pet-media="video"]');
              return video !== null && video.currentSrc !== '' && video.readyState >= 2 && video.currentTime > 0
                ? decodeURIComponent(video.currentSrc)
                : undefined;
            }),
          );
          const window = await poll(MOVE_IN_TIMEOUT_MS, 'the pet window on screen', async () =>
            (await visibleWindowsTitled(context.display, `^${PET_TITLE}$`)).find(
              (candidate) => candidate.width > 0 && candidate.height > 0,
            ),
          );
          const whole = join(context.outputDir, 'pet-creation-screen.png');
          await screenshot(context.display, whole);
          const shot = join(context.outputDir, 'pet-creation-pet-window.png');
          const crop = `${window.width}x${window.height}+${window.x}+${window.y}`;
          execFileSync('convert', [whole, '-crop', crop, '+repage', shot]);
          console.log(`    screenshots: ${whole}, ${shot}`);
          assert.ok(shown.includes(`/pets/${petId}/keyed-videos/`), shown);

          // Beg's and High five's poses are made and cached with the pet's other poses, where
          // the pet window looks for them when the skill plays.
          const skillPoses = ['15-beg-front', '16-high-five-front'];
          let cached = [];
          await pollWhileMoving(
            MOVE_IN_STALL_MS,
            "the skills' poses among the pet's cached skill assets",
            async () => {
              const assets = await invokeOk(main, 'get_pet_cached_skill_assets', { petId });
              cached = assets.generatedImagePaths.map((path) => path.split('/').pop());
              return skillPoses.every((slot) => cached.includes(`${slot}.png`)) ? true : undefined;
            },
            publishedFiles,
          ).catch((error) => {
            throw new Error(`${error.message}; cached poses ${JSON.stringify(cached)}`);
          });
        },
      ],
    ],
  );
}
