// A pet video republished at the same slot: the cache publishes it with a new revision, the pet
// page gives its stage a new media address, and the new frames are what plays.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { startBackend } from '../lib/backend.mjs';
import { invoke } from '../lib/bridge.mjs';
import { group } from '../lib/runner.mjs';
import { CONFIG_FOLDER, seedLocalPet } from '../lib/settings.mjs';
import { poll } from '../lib/wait.mjs';
import { pixels, screenshot, visibleWindowsTitled } from '../lib/x11.mjs';

const WAIT_MS = 20000;
const DOWNLOAD_MS = 120000;
const SLOT = '05-idle-sphinx-blink';
const PET_TITLE = 'Corvelle Pet';
// The plain layout at scale 1: a 292-point stage under an 88-point band.
const BAND = 88;
const STAGE = 292;
const RED = { r: 220, g: 30, b: 30 };

// A two-second green-screen clip with a red square in the middle: unlike the back end's own
// clip (a cream cat), red where the stage's middle is.
function redSquareClip() {
  const folder = mkdtempSync(join(tmpdir(), 'zorlan-e2e-clip-'));
  try {
    const clip = join(folder, 'red.mp4');
    execFileSync('ffmpeg', [
      '-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i',
      'color=c=0x00FF00:s=240x240:d=2:r=10,drawbox=x=60:y=60:w=120:h=120:color=0xDC1E1E:t=fill',
      '-c:v', 'libx264', '-pix_fmt', 'yuv420p', clip,
    ]);
    return readFileSync(clip);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

function near(p, q, by = 40) {
  return ['r', 'g', 'b'].every((c) => Math.abs(p[c] - q[c]) <= by);
}

// Caches the slot's file from the back end as the pet's keyed video, at `version`.
async function cacheIdleVideo(main, backend, version) {
  const answer = await invoke(
    main,
    'cache_remote_pet_asset',
    {
      accountUid: null,
      petId: 'mochi',
      url: `${backend.url}/media/pets/mochi/${SLOT}.mp4`,
      kind: 'transition_video',
      operationId: `e2e-republish-${version}`,
      slot: SLOT,
      extension: 'mp4',
      version,
    },
    DOWNLOAD_MS,
  );
  assert.equal(answer.ok, true, JSON.stringify(answer.value));
}

// The local pet lists its published idle video, as the flow that made the pet records its media
// (the cache publishes the file; a local pet's lists are its profile's).
async function listPublishedVideo(main, env) {
  const folder = join(env.XDG_DATA_HOME, CONFIG_FOLDER, 'pets', 'mochi', 'keyed-videos');
  const published = join(folder, `${SLOT}.mov`);
  assert.ok(existsSync(published), `${published} was published`);
  const read = await invoke(main, 'get_settings');
  assert.equal(read.ok, true, JSON.stringify(read.value));
  const settings = read.value;
  settings.pets = settings.pets.map((pet) =>
    pet.id === 'mochi' ? { ...pet, generatedVideoPaths: [published] } : pet,
  );
  const saved = await invoke(main, 'save_settings', { settings });
  assert.equal(saved.ok, true, JSON.stringify(saved.value));
}

// The stage's video: its address, and whether it is playing.
function stageVideo(petPage) {
  return petPage.evaluate(() => {
    const video = document.querySelector('video[data-pet-media="video"]');
    return video === null
      ? null
      : { src: video.currentSrc, playing: !video.paused && video.readyState >= 2 };
  });
}

async function stageMiddle(display, shot) {
  const pet = (await visibleWindowsTitled(display, `^${PET_TITLE}$`)).find(
    (window) => window.width === STAGE && window.height === STAGE + BAND,
  );
  if (pet === undefined) {
    return undefined;
  }
  await screenshot(display, shot);
  const [middle] = await pixels(shot, {
    x: pet.x + STAGE / 2,
    y: pet.y + BAND + STAGE / 2,
    width: 1,
    height: 1,
  });
  return middle;
}

export function petMediaRevision(context) {
  return group(
    'pet media revisions',
    async () => {
      const backend = await startBackend({ logDir: context.logDir, name: 'backend-revision' });
      try {
        const app = await launchApp({
          ...context,
          name: 'pet-revision',
          beforeStart: seedLocalPet,
        });
        return {
          value: { ...context, app, backend },
          release: async () => {
            await app.close();
            await backend.stop();
          },
        };
      } catch (error) {
        await backend.stop();
        throw error;
      }
    },
    [
      [
        'a video republished at its slot gets a new stage address and plays its new frames',
        async ({ app, backend, display, outputDir }) => {
          const main = await app.page(WINDOW_URLS.main);
          const petPage = await app.page(WINDOW_URLS.pet);

          await cacheIdleVideo(main, backend, 1);
          await listPublishedVideo(main, app.env);
          // A first download replaces nothing, so it raises no revision.
          const first = await poll(WAIT_MS, 'the first video playing on the stage', async () => {
            const video = await stageVideo(petPage);
            return video?.playing ? video : undefined;
          });
          const firstShot = join(outputDir, 'pet-revision-before.png');
          const before = await poll(WAIT_MS, 'the cat on the stage', async () => {
            const middle = await stageMiddle(display, firstShot);
            return middle !== undefined && !near(middle, RED) ? middle : undefined;
          });
          console.log(`    screenshot: ${firstShot}`);

          // The same address on the back end now serves other frames; the cache takes them as a
          // new version of the same slot.
          await backend.republishPetMedia('mochi', `${SLOT}.mp4`, redSquareClip());
          await cacheIdleVideo(main, backend, 2);

          const second = await poll(WAIT_MS, 'a new address on the stage', async () => {
            const video = await stageVideo(petPage);
            return video?.playing && video.src !== first.src ? video : undefined;
          });
          const revision = (src) =>
            Number(new URL(src).searchParams.get('pet_asset_revision') ?? 0);
          assert.ok(revision(second.src) > revision(first.src), `${first.src} -> ${second.src}`);
          // Same file on disk: only the revision tells the two addresses apart.
          assert.equal(second.src.split('?')[0], first.src.split('?')[0]);

          const secondShot = join(outputDir, 'pet-revision-after.png');
          const after = await poll(WAIT_MS, 'the red square on the stage', async () => {
            const middle = await stageMiddle(display, secondShot);
            return middle !== undefined && near(middle, RED) ? middle : undefined;
          });
          console.log(`    screenshot: ${secondShot}`);
          assert.ok(!near(before, after), `${JSON.stringify(before)} vs ${JSON.stringify(after)}`);
        },
      ],
    ],
  );
}
