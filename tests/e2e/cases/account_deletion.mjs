// What a user deletes leaves this computer: a pet given photos and a video of its own is deleted
// from its page, then the account from the settings; after the application has quit, nothing
// under its configuration, data, cache and state folders names the account or either of its
// pets, and the photos' and the video's bytes are nowhere there.

import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { WINDOW_URLS } from '../lib/app.mjs';
import { captureEvents } from '../lib/bridge.mjs';
import { onlyAccountUid } from '../lib/identity.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { group } from '../lib/runner.mjs';
import { CONFIG_FOLDER } from '../lib/settings.mjs';
import { poll, within } from '../lib/wait.mjs';
import {
  backToList,
  chooseInFileDialog,
  click,
  lastCache,
  makePetMedia,
  markAssistantTutorialSeen,
  openPet,
  registerPet,
  requestsTo,
} from './pet_page.mjs';

const WAIT_MS = 60000;
const EXIT_TIMEOUT_MS = 15000;

// Every file under the application's own folders, walked without following links.
function filesUnder(env) {
  const roots = ['XDG_CONFIG_HOME', 'XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME'].map(
    (name) => join(env[name], CONFIG_FOLDER),
  );
  const files = [];
  const walk = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = join(folder, entry.name);
      files.push(path);
      if (entry.isDirectory()) {
        walk(path);
      }
    }
  };
  for (const root of roots.filter((folder) => existsSync(folder))) {
    walk(root);
  }
  return files;
}

// The files whose path or bytes hold one of `texts` (as UTF-8 or UTF-16, the engine's storage
// keeps both) or one of `blobs`.
function filesHolding(files, texts, blobs) {
  const needles = [
    ...texts.flatMap((text) => [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')]),
    ...blobs,
  ];
  return files.filter((path) => {
    if (texts.some((text) => path.includes(text))) {
      return true;
    }
    if (!statSync(path, { throwIfNoEntry: false })?.isFile()) {
      return false;
    }
    const bytes = readFileSync(path);
    return needles.some((needle) => bytes.includes(needle));
  });
}

export function accountDeletion(context) {
  const state = {};
  return group(
    'forgetting a deleted pet and account',
    async () => {
      const folder = mkdtempSync(join(tmpdir(), 'e2e-account-deletion-'));
      const services = await launchWithLocalServices(context, 'account-deletion');
      return {
        value: { ...services, folder },
        release: async () => {
          await services.stop();
          rmSync(folder, { recursive: true, force: true });
        },
      };
    },
    [
      [
        'a pet gets photos and a video of its own, and a second pet moves in',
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
          state.kumo = validated[0];
          assert.ok(state.kumo, JSON.stringify(validated));

          await openPet(main, 'Kumo');
          await click(main, '.pet-photos button', /^Add photos$/);
          await chooseInFileDialog(context.display, 'Choose photos of your pet', state.photos[2]);
          const photoCount = () =>
            lastCache(state.events)?.userPetOverrides[state.kumo]?.sourcePhotoPaths.length ?? 0;
          await poll(WAIT_MS, 'the third photo kept', () =>
            photoCount() === 3 ? true : undefined,
          );
          await click(main, '.pet-video button', /^Use my own video$/);
          await chooseInFileDialog(context.display, 'Choose a video of your pet', state.video);
          await poll(
            WAIT_MS,
            'the imported video in the cache',
            () => lastCache(state.events)?.userPetOverrides[state.kumo]?.petVideoPath ?? undefined,
          );
          state.pets = join(app.env.XDG_DATA_HOME, CONFIG_FOLDER, 'pets');
          assert.deepEqual(
            readFileSync(join(state.pets, state.kumo, 'current-pet.webm')),
            readFileSync(state.video),
          );

          await backToList(main);
          await registerPet(main, browser, {
            name: 'Sora',
            photos: [state.photos[3]],
            signIn: false,
          });
          state.sora = await poll(
            WAIT_MS,
            "the second pet in the account's cache",
            () => lastCache(state.events)?.userPets.find((pet) => pet.name === 'Sora')?.serverId,
          );
        },
      ],
      [
        "deleting the pet from its page removes its folder; the other pet's stays",
        async () => {
          const { main } = state;
          await openPet(main, 'Kumo');
          await click(main, '.pet-delete button', /^Delete pet$/);
          await click(main, '[role="alertdialog"] button', /^Delete$/);
          await poll(WAIT_MS, "the deleted pet's folder gone", () =>
            existsSync(join(state.pets, state.kumo)) ? undefined : true,
          );
          assert.ok(existsSync(join(state.pets, state.sora)), 'the other pet keeps its folder');
        },
      ],
      [
        'after the account is deleted and the application quits, nothing of it is left',
        async ({ app }) => {
          const { main } = state;
          await click(main, 'button', /^General settings$/);
          // The request offers the survey first; skipping it goes on to the confirmation.
          await click(main, '.settings-account button', /^Delete$/);
          await click(main, '[role="dialog"] button', /^Skip$/);
          await click(main, '[role="alertdialog"] button', /^Delete Account$/);
          // Signed out, and the purge has run: the account's pet cache is gone.
          const cacheFile = join(
            app.env.XDG_CONFIG_HOME,
            CONFIG_FOLDER,
            'user_pets',
            `${state.uid}.json`,
          );
          await poll(WAIT_MS, "the account's pet cache purged", () =>
            existsSync(cacheFile) ? undefined : true,
          );
          const shot = join(context.outputDir, 'account-deleted.png');
          await main.screenshot({ path: shot });
          console.log(`    screenshot: ${shot}`);

          process.kill(app.app.pid, 'SIGTERM');
          const status = await within(EXIT_TIMEOUT_MS, 'the application to exit', app.app.exited);
          assert.deepEqual(status, { code: 0, signal: null });

          const files = filesUnder(app.env);
          assert.ok(files.length > 0, 'the folders were searched');
          const blobs = [...state.photos, state.video].map((path) => readFileSync(path));
          assert.deepEqual(filesHolding(files, [state.uid, state.kumo, state.sora], blobs), []);
        },
      ],
    ],
  );
}
