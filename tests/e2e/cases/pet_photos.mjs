// Photos of an account's own pet, imported from the main window: copied into the pet's folder in
// the application's data, recorded in the account's pet cache, refused to other windows, and
// readable by the page for upload through the local-file scheme.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  closeSync,
  existsSync,
  ftruncateSync,
  mkdtempSync,
  openSync,
  readFileSync,
  rmSync,
  statSync,
  writeSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { WINDOW_URLS } from '../lib/app.mjs';
import { invoke } from '../lib/bridge.mjs';
import { longestWait, startBridgeSampler, stopBridgeSampler } from '../lib/bridge_sampler.mjs';
import { onlyAccountUid } from '../lib/identity.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { click, waitForElement } from '../lib/page_elements.mjs';
import { group } from '../lib/runner.mjs';
import { CONFIG_FOLDER, seedLocalPet } from '../lib/settings.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { poll } from '../lib/wait.mjs';

const WAIT_MS = 15000;
const SERVER_ID = 'e2e-pet-1';
// A long film: its copy into the pet's folder, with the sync, takes seconds on a busy disk.
const VIDEO_BYTES = 400 * 1024 * 1024;
const IMPORT_WAIT_MS = 80000;
// Far above what a free main thread ever makes a cheap command wait, far below the copy.
const KEPT_ANSWERING_MS = 2000;

// An MP4 of `bytes` bytes: a file-type box, then nothing written (the file is sparse).
function writeLongVideo(path, bytes) {
  const fd = openSync(path, 'w');
  const box = Buffer.alloc(32);
  box.writeUInt32BE(32, 0);
  box.write('ftypisom', 4, 'latin1');
  writeSync(fd, box);
  ftruncateSync(fd, bytes);
  closeSync(fd);
}

// Each file loaded by the page at its local-file address, the way the photo uploader reads it
// (the frame's XMLHttpRequest helper), and through fetch(), which this engine refuses for the
// application's schemes.
function loadInPage(page, paths) {
  return page.evaluate(
    (files) =>
      Promise.all(
        files.map(async (path) => {
          const url = `asset://localhost/${encodeURIComponent(path)}`;
          const request = await new Promise((resolve) => {
            const xhr = new XMLHttpRequest();
            xhr.open('GET', url);
            xhr.responseType = 'arraybuffer';
            xhr.onload = () => resolve({ bytes: [...new Uint8Array(xhr.response)] });
            xhr.onerror = () => resolve({ failed: true });
            xhr.send();
          });
          const fetched = await fetch(url).then(
            () => 'loaded',
            (error) => String(error),
          );
          return { ...request, fetched };
        }),
      ),
    paths,
  );
}

async function signIn(main, browser) {
  await click(main, 'button', /^General settings$/);
  await waitForElement(main, '[role="dialog"] h2', /^Settings$/);
  await signInWithGoogle(main, browser, '.settings-account');
}

export function petPhotos(context) {
  return group(
    'photos of an account pet',
    async () => {
      const services = await launchWithLocalServices(context, 'pet-photos', {
        beforeStart: seedLocalPet,
      });
      const photos = mkdtempSync(join(tmpdir(), 'e2e-photos-'));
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
        'photos imported from the main window land in the pet folder; the Ask window is refused',
        async ({ app, backend, browser, identityUrl, photos }) => {
          const main = await app.page(WINDOW_URLS.main);
          await signIn(main, browser);
          const uid = await poll(WAIT_MS, 'the account in the identity service', () =>
            onlyAccountUid(identityUrl).catch(() => undefined),
          );
          // Signing in makes the main window write the account's pet list from the back end
          // into the native cache; with the pet on the back end too, and that read done, the
          // write cannot drop the pet set up below.
          const pet = { serverId: SERVER_ID, name: 'Kumo', updatedAt: '2026-12-01T00:00:00Z' };
          await backend.setPets(uid, [pet]);
          await poll(WAIT_MS, "the main window's read of the account's pets", async () =>
            (await backend.received('/api/pets')).length > 0 ? true : undefined,
          );
          const call = async (page, command, args) => {
            const answer = await invoke(page, command, args);
            assert.equal(answer.ok, true, `${command}: ${JSON.stringify(answer.value)}`);
            return answer.value;
          };
          await call(main, 'get_user_pet_cache', { uid });
          await call(main, 'set_user_pets', { uid, pets: [pet] });
          await call(main, 'switch_active_user_pet', { serverId: SERVER_ID });

          const sources = ['front.PNG', 'side.jpg'].map((name) => join(photos, name));
          for (const [i, file] of sources.entries()) {
            execFileSync('convert', ['-size', '32x32', `xc:${i === 0 ? 'red' : 'blue'}`, file]);
          }

          const ask = await app.page(WINDOW_URLS.ask);
          const refused = await invoke(ask, 'import_pet_photos', { paths: sources });
          assert.equal(refused.ok, false, JSON.stringify(refused.value));
          assert.match(refused.value, /import_pet_photos/, 'refused for its caller');

          const result = await call(main, 'import_pet_photos', {
            paths: sources,
            serverId: SERVER_ID,
          });
          assert.equal(result.accountUid, uid);
          const stored = result.userPetCache.userPetOverrides[SERVER_ID].sourcePhotoPaths;
          const folder = join(
            app.env.XDG_DATA_HOME,
            CONFIG_FOLDER,
            'pets',
            SERVER_ID,
            'source-photos',
          );
          assert.equal(stored.length, 2, JSON.stringify(stored));
          stored.forEach((path, i) => {
            assert.ok(path.startsWith(`${folder}/source-photo-`), path);
            assert.ok(path.endsWith(`-${i + 1}.${i === 0 ? 'png' : 'jpg'}`), path);
            assert.ok(existsSync(path), `${path} exists`);
          });
          // The refused call copied nothing before the accepted one.
          const onDisk = execFileSync('ls', [folder], { encoding: 'utf8' }).trim().split('\n');
          assert.equal(onDisk.length, 2, onDisk.join(', '));

          // The copies are what the uploader reads: whole, through the request helper; fetch()
          // cannot load them here. The picked originals lie outside the application's folders.
          const [front, side, original] = await loadInPage(main, [...stored, sources[0]]);
          for (const [path, loaded] of [[stored[0], front], [stored[1], side]]) {
            assert.deepEqual(Buffer.from(loaded.bytes), readFileSync(path), `${path} read whole`);
            assert.notEqual(loaded.fetched, 'loaded', 'fetch() of the local-file scheme');
          }
          assert.deepEqual(original, { failed: true, fetched: original.fetched }, sources[0]);
        },
      ],
      [
        // After the case above: signed in, with the account's pet active.
        "the pet page's bridge keeps answering while the main window imports a long video",
        async ({ app, photos }) => {
          const main = await app.page(WINDOW_URLS.main);
          const petPage = await app.page(WINDOW_URLS.pet);
          const film = join(photos, 'long-walk.mp4');
          writeLongVideo(film, VIDEO_BYTES);

          await startBridgeSampler(petPage, 'get_settings', 10);
          const startedAt = Date.now();
          const answer = await invoke(main, 'import_pet_video_path', { path: film }, IMPORT_WAIT_MS);
          const endedAt = Date.now();
          const { samples, refused } = await stopBridgeSampler(petPage);

          assert.equal(answer.ok, true, JSON.stringify(answer.value));
          const copy = answer.value.userPetCache.userPetOverrides[SERVER_ID].petVideoPath;
          assert.equal(statSync(copy).size, VIDEO_BYTES, `${copy} is the whole film`);
          const during = longestWait(samples, startedAt, endedAt);
          const before = longestWait(samples, -Infinity, startedAt);
          console.log(
            `    import ${endedAt - startedAt} ms; pet page get_settings: ${during.count} calls ` +
              `during it, longest wait ${during.longestMs.toFixed(1)} ms ` +
              `(before it ${before.longestMs.toFixed(1)} ms)`,
          );
          assert.equal(refused, 0, 'every sampled call answered');
          assert.ok(during.count > 1, `the pet page was answered during the import (${during.count})`);
          assert.ok(
            during.longestMs < KEPT_ANSWERING_MS,
            `the pet page waited ${during.longestMs} ms during the import`,
          );
          rmSync(film, { force: true });
          rmSync(copy, { force: true });
        },
      ],
    ],
  );
}
