// The home and a pet's page, as a user goes through them: a pet of one's own registered with two
// photos, a third added from its page through the main window's file dialog, its photos checked
// and its media generated and listed, a generated pose opened in the desktop's viewer, a second
// pet switched to and back, a video of one's own imported and dropped again, and the pet deleted.
// Screenshots of the home and the pet's page in English and Japanese go to the output folder.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  appendFileSync,
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  realpathSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { WINDOW_URLS } from '../lib/app.mjs';
import { captureEvents, invoke } from '../lib/bridge.mjs';
import { onlyAccountUid } from '../lib/identity.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { waitForAnimationsToEnd, waitForElement } from '../lib/page_elements.mjs';
import { group } from '../lib/runner.mjs';
import { CONFIG_FOLDER } from '../lib/settings.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { poll, pollWhileMoving } from '../lib/wait.mjs';
import { focusWindowTitled, keys, screenshot, xdotool } from '../lib/x11.mjs';
import { pickFiles, typeInto } from './pet_creation.mjs';

const WAIT_MS = 60000;

// The pet's page is taller than the window: the control is brought into view before the click
// that aims at its centre.
export async function click(page, selector, text = null) {
  const element = await waitForElement(page, selector, text, { enabled: true });
  await element.evaluate((node) => node.scrollIntoView({ block: 'center' }));
  const box = await element.boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}
const VIEWED_TYPES = ['image/png', 'image/webp', 'image/jpeg', 'video/webm', 'video/mp4'];

// A stand-in for the desktop's picture and video viewer: it writes down each file it is asked
// to show. Registered after the stand-in browser, in the same folders.
function fakeViewer(folder) {
  const opened = join(folder, 'viewed.txt');
  const script = join(folder, 'viewer.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  return {
    beforeStart: (env) => {
      const applications = join(env.XDG_DATA_HOME, 'applications');
      mkdirSync(applications, { recursive: true });
      writeFileSync(
        join(applications, 'e2e-viewer.desktop'),
        [
          '[Desktop Entry]',
          'Type=Application',
          'Name=e2e viewer',
          `Exec=${script} %f`,
          `MimeType=${VIEWED_TYPES.join(';')};`,
          '',
        ].join('\n'),
      );
      const list = join(env.XDG_CONFIG_HOME, 'mimeapps.list');
      const defaults = VIEWED_TYPES.map((type) => `${type}=e2e-viewer.desktop`).join('\n');
      if (existsSync(list)) {
        appendFileSync(list, `${defaults}\n`);
      } else {
        writeFileSync(list, `[Default Applications]\n${defaults}\n`);
      }
    },
    viewed: () =>
      existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : [],
  };
}

// Picks `path` in the main window's own file dialog, as a user typing it would.
export async function chooseInFileDialog(display, title, path, shotDir = null) {
  await poll(WAIT_MS, `the file dialog "${title}"`, async () => {
    try {
      await xdotool(display, ['search', '--onlyvisible', '--name', `^${title}`]);
      return true;
    } catch {
      return undefined;
    }
  });
  await focusWindowTitled(display, `^${title}`);
  await xdotool(display, ['type', '--delay', '20', path]);
  if (shotDir !== null) {
    await screenshot(display, join(shotDir, 'pet-page-file-dialog.png'));
  }
  await keys(display, 'Return');
}

export async function registerPet(main, browser, { name, photos, signIn }) {
  if (signIn) {
    await click(main, 'button', /^SAY HELLO!$/);
    await waitForElement(main, 'h1, h2', /^Who's joining you today\?$/);
    await waitForAnimationsToEnd(main);
    await click(main, '.path-choice__card:first-of-type button', /^Continue$/);
    await waitForElement(main, '[role="dialog"]');
    await signInWithGoogle(main, browser, '[role="dialog"]');
  } else {
    await click(main, 'button', /^Add a pet$/);
    await waitForElement(main, 'h1, h2', /^Who's joining you today\?$/);
    await waitForAnimationsToEnd(main);
    await click(main, '.path-choice__card:first-of-type button', /^Continue$/);
  }
  await waitForElement(main, 'h1', /^Move-in Registration$/);
  await waitForElement(main, '.id-card p', /^ID: CV-\d{2}-[A-Z0-9]{6}$/);
  await typeInto(main, '.move-in-form input:not([type])', name);
  await typeInto(main, '.move-in-form input[inputmode="numeric"]', '3');
  await click(main, 'button', /^Girl$/);
  await click(main, 'button', /^Cat$/);
  await pickFiles(main, 'input[aria-label="Add photo 1"]', photos);
  await main.evaluate(() =>
    document.querySelector('.move-in-form button[type="submit"]').scrollIntoView(),
  );
  await click(main, 'button', /^Make It Official$/);
  await waitForElement(main, '.home-pets__pet', new RegExp(name));
  await waitForMoveIn(main);
}

// "Moving in" holds the home until the new pet's desktop videos are here, as a user would wait
// for it. The bound is on progress standing still; a failed move-in fails at once.
async function waitForMoveIn(main) {
  const overlay = () =>
    main.evaluate(() => {
      const dialog = document.querySelector('.move-in');
      if (dialog === null) {
        return { shown: false };
      }
      return {
        shown: true,
        failed: dialog.classList.contains('move-in--failed'),
        text: dialog.textContent,
        ready: dialog.querySelector('[role="progressbar"]')?.getAttribute('aria-valuenow') ?? '',
      };
    });
  // Gone for a second running: it may not have opened yet when the pet's card first shows.
  let goneSince = null;
  let ready = '';
  await pollWhileMoving(
    WAIT_MS,
    'the move-in to end',
    async () => {
      const seen = await overlay();
      if (seen.failed) {
        const error = new Error(`the move-in failed: ${seen.text}`);
        error.fatal = true;
        throw error;
      }
      if (seen.shown) {
        goneSince = null;
        ready = seen.ready;
        return undefined;
      }
      goneSince ??= Date.now();
      return Date.now() - goneSince >= 1000 ? true : undefined;
    },
    () => ready,
  );
}

// The account's pet cache as the native side last announced it to the main window.
export function lastCache(events) {
  return events
    .named('settings://changed')
    .map((event) => JSON.parse(event.payloadJson).userPetCache)
    .at(-1);
}

async function savePage(main, outputDir, name) {
  const path = join(outputDir, name);
  await main.screenshot({ path, fullPage: true });
  console.log(`    screenshot: ${path}`);
}

async function setLocale(main, locale) {
  const answer = await invoke(main, 'set_locale', { locale });
  assert.equal(answer.ok, true, JSON.stringify(answer.value));
  await main.waitForFunction(
    (code) => document.querySelector('main')?.getAttribute('data-locale') === code,
    locale,
    {
      timeout: WAIT_MS,
    },
  );
}

// Every request the back end received whose path begins with `prefix`.
export const requestsTo = async (backend, prefix) =>
  (await (await fetch(`${backend.url}/__test/requests`)).json()).requests.filter((request) =>
    request.path.startsWith(prefix),
  );

export async function openPet(main, name) {
  await click(main, '.home-pets__open', new RegExp(`^Open ${name}$`));
  await waitForElement(main, '#pet-page-title', new RegExp(`^${name}$`));
}

// A user who has seen the assistant tutorial: its prelude, offered by itself once a pet's
// tutorial media arrive, would otherwise cover the home at a moment of its own.
export async function markAssistantTutorialSeen(main, uid) {
  const marked = await invoke(main, 'mark_assistant_tutorial_shown', { accountId: uid });
  assert.ok(marked.ok, JSON.stringify(marked.value));
}

export async function backToList(main) {
  await click(main, '.pet-page__back');
  await waitForElement(main, '.home-pets__pet');
}

async function activeBecomes(events, petId, what) {
  await poll(WAIT_MS, what, () => (lastCache(events)?.activePetId === petId ? true : undefined));
}

// The file the pet window plays now, once it plays.
function petWindowVideo(pet) {
  return pet.evaluate(() => {
    const video = document.querySelector('video[data-pet-media="video"]');
    return video !== null && video.currentSrc !== '' && video.readyState >= 2
      ? decodeURIComponent(video.currentSrc)
      : undefined;
  });
}

// What a user picks for their pets in these cases: four photos and a short video of their own,
// made in `folder`; and a back end that finishes each generation quickly.
export async function makePetMedia(backend, folder) {
  const quick = await fetch(`${backend.url}/__test/generation`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ completionDelayMs: 200 }),
  });
  assert.equal(quick.status, 200, await quick.text());
  const photos = ['front', 'side', 'third', 'other'].map((stem, i) => {
    const file = join(folder, `${stem}.png`);
    const colour = ['orange', 'gray', 'white', 'navy'][i];
    execFileSync('convert', ['-size', '64x64', `xc:${colour}`, file]);
    return file;
  });
  const video = join(folder, 'walk.webm');
  execFileSync('ffmpeg', [
    '-loglevel',
    'error',
    '-f',
    'lavfi',
    '-i',
    'color=c=red:s=64x64:d=1',
    '-c:v',
    'libvpx-vp9',
    video,
  ]);
  return { photos, video };
}

// A failing case leaves the main window as it was then in the output folder.
function shotOnFailure(context, state, name, body) {
  return [
    name,
    async (fixture) => {
      try {
        await body(fixture);
      } catch (error) {
        const path = join(
          context.outputDir,
          `pet-page-failure-${name.slice(0, 24).replace(/\W+/g, '-')}.png`,
        );
        await state.main?.screenshot({ path, fullPage: true }).catch(() => {});
        console.log(`    screenshot: ${path}`);
        throw error;
      }
    },
  ];
}

export function petPage(context) {
  const state = {};
  const step = (name, body) => shotOnFailure(context, state, name, body);
  return group(
    "the home and the pet's page",
    async () => {
      const folder = mkdtempSync(join(tmpdir(), 'e2e-pet-page-'));
      const viewer = fakeViewer(folder);
      const services = await launchWithLocalServices(context, 'pet-page', {
        beforeStart: viewer.beforeStart,
      });
      return {
        value: { ...services, folder, viewer },
        release: async () => {
          await services.stop();
          rmSync(folder, { recursive: true, force: true });
        },
      };
    },
    [
      step(
        'a pet registered with two photos is listed on the home',
        async ({ app, backend, browser, folder, identityUrl }) => {
          Object.assign(state, await makePetMedia(backend, folder));
          const main = await app.page(WINDOW_URLS.main);
          state.main = main;
          state.events = await captureEvents(main);
          await registerPet(main, browser, {
            name: 'Kumo',
            photos: state.photos.slice(0, 2),
            signIn: true,
          });
          state.uid = await onlyAccountUid(identityUrl);
          await markAssistantTutorialSeen(main, state.uid);
          const validated = (await requestsTo(backend, '/api/pets'))
            .map(
              (request) =>
                /^\/api\/pets\/([0-9a-f-]{36})\/validate-references$/.exec(request.path)?.[1],
            )
            .filter((id) => id !== undefined);
          assert.equal(new Set(validated).size, 1, JSON.stringify(validated));
          state.kumo = validated[0];
          await savePage(main, context.outputDir, 'pet-page-home-en.png');
        },
      ),
      step(
        "a third photo added from the pet's page reaches the back end; its media are generated and listed",
        async ({ app, backend }) => {
          const { main } = state;
          await openPet(main, 'Kumo');
          // The registration's two photos are kept on this computer as the pet's own, already
          // checked by the registration's validation.
          const before = await poll(WAIT_MS, "the registration's photos on the page", () =>
            main.evaluate(() => {
              const count = document.querySelectorAll('.pet-photos__photo').length;
              return count === 2 && document.querySelector('.pet-step__done') !== null
                ? count
                : undefined;
            }),
          );
          await click(main, '.pet-photos button', /^Add photos$/);
          await chooseInFileDialog(
            context.display,
            'Choose photos of your pet',
            state.photos[2],
            context.outputDir,
          );
          const upload = await poll(WAIT_MS, 'the added photo uploaded', () =>
            main.evaluate((count) => {
              const photos = [...document.querySelectorAll('.pet-photos__photo')];
              const shown =
                photos.at(-1)?.querySelector('.pet-photos__upload')?.textContent ?? null;
              return photos.length === count + 1 && shown !== 'Uploading…' && shown !== null
                ? shown
                : undefined;
            }, before),
          );
          assert.equal(upload, 'Uploaded');
          state.localPhotos = before + 1;
          const uploads = (await requestsTo(backend, '/storage/pets/')).filter(
            (request) =>
              request.method === 'PUT' &&
              request.path.startsWith(`/storage/pets/${state.uid}/${state.kumo}/`),
          );
          assert.equal(uploads.length, 3, JSON.stringify(uploads.map((request) => request.path)));
          // The request log keeps a binary body as the JSON form of its bytes.
          const { body } = uploads[2];
          const bytes = Buffer.from(
            Array.isArray(body?.data) ? body.data : Object.values(body ?? {}),
          );
          assert.deepEqual(bytes, readFileSync(state.photos[2]), 'the third photo, whole');

          await click(main, '.pet-step button', /^Check (photos|again)$/);
          await waitForElement(main, '.pet-step__done', /^Photos checked$/);
          await poll(WAIT_MS, 'the generated media listed', () =>
            main.evaluate(() =>
              document.querySelectorAll('.pet-media__image').length > 0 &&
              document.querySelectorAll('.pet-media__video').length > 0
                ? true
                : undefined,
            ),
          );
          const validations = (
            await requestsTo(backend, `/api/pets/${state.kumo}/validate-references`)
          ).filter((request) => request.method === 'POST');
          assert.equal(
            validations.at(-1).body.photos.length,
            state.localPhotos,
            JSON.stringify(validations.at(-1).body),
          );
          await savePage(main, context.outputDir, 'pet-page-en.png');
        },
      ),
      step(
        "a generated pose opens in the desktop's viewer with its cached file",
        async ({ app, viewer }) => {
          const { main } = state;
          await click(main, '.pet-media__thumbnail', /^Open pose \d+$/);
          const [viewed] = await poll(WAIT_MS, 'the viewer opened', () => {
            const seen = viewer.viewed();
            return seen.length > 0 ? seen : undefined;
          });
          const first = lastCache(state.events).userPetOverrides[state.kumo].generatedImagePaths[0];
          const pets = realpathSync(join(app.env.XDG_DATA_HOME, CONFIG_FOLDER, 'pets'));
          assert.equal(viewed.replace(/^file:\/\//, ''), realpathSync(first));
          assert.ok(realpathSync(first).startsWith(`${pets}/${state.kumo}/`), first);
        },
      ),
      step('a second pet moves in and becomes the active one', async ({ browser }) => {
        const { main } = state;
        await backToList(main);
        await registerPet(main, browser, {
          name: 'Sora',
          photos: [state.photos[3]],
          signIn: false,
        });
        const sora = await poll(
          WAIT_MS,
          "the second pet in the account's cache",
          () => lastCache(state.events)?.userPets.find((pet) => pet.name === 'Sora')?.serverId,
        );
        state.sora = sora;
        await activeBecomes(state.events, sora, 'the second pet active after its move-in');
        // Not before: the account's cache that first lists the new pet still shows the first.
        const firstListing = state.events
          .named('settings://changed')
          .map((event) => JSON.parse(event.payloadJson).userPetCache)
          .find((cache) => cache?.userPets.some((pet) => pet.serverId === sora));
        assert.equal(firstListing.activePetId, state.kumo, 'the new pet was not made active at once');
      }),
      step(
        "switching back from the card's menu changes what the pet window plays",
        async ({ app }) => {
          const { main } = state;
          const pet = await app.page(WINDOW_URLS.pet);
          await poll(WAIT_MS, 'the pet window playing the second pet', async () =>
            (await petWindowVideo(pet))?.includes(`/pets/${state.sora}/`) ? true : undefined,
          );
          await click(main, '.pet-card-menu__button', /^More for Kumo$/);
          await click(main, '.pet-card-menu__item', /^Make active$/);
          await activeBecomes(state.events, state.kumo, 'the first pet active again');
          await waitForElement(main, '.home-pets__pet--active', /Kumo/);
          await poll(WAIT_MS, 'the pet window playing the first pet', async () =>
            (await petWindowVideo(pet))?.includes(`/pets/${state.kumo}/`) ? true : undefined,
          );
        },
      ),
      step(
        'a video of its own is imported for the desktop pet until the default is chosen again',
        async ({ app }) => {
          const { main } = state;
          await openPet(main, 'Kumo');
          await click(main, '.pet-video button', /^Use my own video$/);
          await chooseInFileDialog(context.display, 'Choose a video of your pet', state.video);
          const own = await poll(
            WAIT_MS,
            'the imported video in the cache',
            () => lastCache(state.events)?.userPetOverrides[state.kumo]?.petVideoPath ?? undefined,
          );
          assert.match(own, new RegExp(`/pets/${state.kumo}/current-pet\\.webm$`));
          await waitForElement(
            main,
            '.pet-video [role="status"]',
            /^Your own video plays on the desktop\.$/,
          );
          // The copy the desktop pet is to play lies in the pet's own folder.
          assert.ok(
            own.startsWith(join(app.env.XDG_DATA_HOME, CONFIG_FOLDER, 'pets', state.kumo)),
            own,
          );
          assert.deepEqual(readFileSync(own), readFileSync(state.video));
          const pet = await app.page(WINDOW_URLS.pet);
          await poll(WAIT_MS, 'the pet window playing the imported video', async () =>
            (await petWindowVideo(pet))?.includes('/current-pet.webm')
              ? true
              : undefined,
          );

          await click(main, '.pet-video button', /^Use the default video$/);
          await poll(WAIT_MS, 'the imported video forgotten', () =>
            lastCache(state.events)?.userPetOverrides[state.kumo]?.petVideoPath == null
              ? true
              : undefined,
          );
          await poll(WAIT_MS, 'the pet window back on its generated video', async () => {
            const playing = await petWindowVideo(pet);
            return playing !== undefined && !playing.includes('current-pet') ? true : undefined;
          });
          await waitForElement(
            main,
            '.pet-video [role="status"]',
            /^The generated video plays on the desktop\.$/,
          );
        },
      ),
      step("the pet's page and the home in Japanese", async () => {
        const { main } = state;
        await setLocale(main, 'ja');
        await waitForElement(main, '.pet-page__back', /ペット一覧に戻る$/);
        await savePage(main, context.outputDir, 'pet-page-ja.png');
        await backToList(main);
        // The header's four buttons keep their words whole (never スキ/ル): each on one line.
        const lines = await main.evaluate(() =>
          [...document.querySelectorAll('.shell-header__actions button')].map((button) => {
            const range = document.createRange();
            range.selectNodeContents(button);
            return [button.textContent, new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size];
          }),
        );
        assert.equal(lines.length, 4, JSON.stringify(lines));
        assert.ok(lines.every(([, count]) => count === 1), JSON.stringify(lines));
        await savePage(main, context.outputDir, 'pet-page-home-ja.png');
        await setLocale(main, 'en');
      }),
      step(
        "deleting the pet removes it from the home, the back end and the account's cache file",
        async ({ app, backend }) => {
          const { main } = state;
          await openPet(main, 'Kumo');
          await click(main, '.pet-delete button', /^Delete pet$/);
          await click(main, '[role="alertdialog"] button', /^Delete$/);
          await poll(WAIT_MS, 'the home without the deleted pet', () =>
            main.evaluate(() => {
              const names = [...document.querySelectorAll('.home-pets__name')].map(
                (name) => name.textContent,
              );
              return names.length > 0 && !names.includes('Kumo') ? names : undefined;
            }),
          );
          const file = join(
            app.env.XDG_CONFIG_HOME,
            CONFIG_FOLDER,
            'user_pets',
            `${state.uid}.json`,
          );
          const cached = await poll(WAIT_MS, "the account's cache file without the pet", () => {
            const text = existsSync(file) ? readFileSync(file, 'utf8') : '';
            return text !== '' && !text.includes(state.kumo) ? JSON.parse(text) : undefined;
          });
          assert.deepEqual(
            cached.userPets.map((pet) => pet.name),
            ['Sora'],
          );
          const deletions = (await requestsTo(backend, `/api/pets/${state.kumo}`)).filter(
            (request) => request.method === 'DELETE',
          );
          assert.equal(deletions.length, 1);
          const token = await backend.issueToken(state.uid);
          const listed = await fetch(`${backend.url}/api/pets`, {
            headers: { Authorization: `Bearer ${token}` },
          });
          assert.deepEqual(
            (await listed.json()).pets.map((pet) => pet.name),
            ['Sora'],
          );
        },
      ),
    ],
  );
}
