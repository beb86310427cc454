// The pet on the desktop: its panel shows the active pet with the desktop visible around it,
// lets clicks through until its page has presented a frame, and follows the user's switch from
// the main page and from the tray. The display runs a compositing manager, as desktops do, and a
// panel along its bottom edge.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { startBackend } from '../lib/backend.mjs';
import { captureEvents, invoke } from '../lib/bridge.mjs';
import { PANEL_HEIGHT, startBottomPanel } from '../lib/panel.mjs';
import { group } from '../lib/runner.mjs';
import { CONFIG_FOLDER, seedLocalPet } from '../lib/settings.mjs';
import { poll } from '../lib/wait.mjs';
import {
  click,
  keys,
  pixels,
  screenshot,
  visibleWindows,
  visibleWindowsTitled,
} from '../lib/x11.mjs';
import { SCREEN } from '../lib/xvfb.mjs';

const APP_CLASS = 'corvelle';
const PET_TITLE = 'Corvelle Pet';
const WAIT_MS = 15000;
// The plain layout at scale 1: a 292-point stage under an 88-point band.
const PET_SIZE = { width: 292, height: 380 };
const BAND = 88;
const STAGE = 292;

// By its title: the snapshot cover above it has the same size and stays mapped when idle.
async function petWindow(display) {
  return (await visibleWindowsTitled(display, `^${PET_TITLE}$`)).find(
    (window) => window.width === PET_SIZE.width && window.height === PET_SIZE.height,
  );
}

async function waitForPet(display, shown) {
  return poll(WAIT_MS, shown ? 'the pet to show' : 'the pet to hide', async () => {
    const pet = await petWindow(display);
    if (shown) {
      return pet;
    }
    return pet === undefined ? true : undefined;
  });
}

function same(a, b) {
  return Math.abs(a.r - b.r) <= 4 && Math.abs(a.g - b.g) <= 4 && Math.abs(a.b - b.b) <= 4;
}

async function pixelAt(shot, x, y) {
  const [pixel] = await pixels(shot, { x, y, width: 1, height: 1 });
  return pixel;
}

// The pointer presses the pet page has seen.
function pressesSeen(petPage) {
  return petPage.evaluate(() => window.__e2ePetPresses ?? 0);
}

function rendererReport(petPage, generation, stage) {
  return invoke(petPage, 'set_pet_renderer_ready', {
    petId: 'mochi',
    assetStateId: '00e2e001',
    generation,
    ready: stage === 'presented',
    stage,
    preservePresentedFrame: false,
  });
}

// A one-second green-screen clip with a red box, keyed by the application's own keying (the
// key_video tool the build makes beside the tests) into the pet's data folder.
function keyedVideo(env) {
  const folder = join(env.XDG_DATA_HOME, CONFIG_FOLDER, 'e2e-keyed');
  mkdirSync(folder, { recursive: true });
  const source = join(folder, 'green.mp4');
  const keyed = join(folder, 'idle.mov');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i',
    'color=c=0x00FF00:s=240x240:d=2:r=10,drawbox=x=80:y=80:w=80:h=80:color=red:t=fill',
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', source,
  ]);
  const tool = process.env.E2E_KEY_VIDEO;
  assert.ok(tool, 'E2E_KEY_VIDEO names the key_video tool of the build');
  execFileSync(tool, [source, keyed]);
  return keyed;
}

// Plays `file` over the pet's stage in the pet page and checks that the green is transparent:
// read back through a canvas (which the file scheme allows our page), and on the composited
// desktop, where the desktop shows through beside the opaque middle.
async function expectPlayedWithAlpha(app, display, window, file, shotPath) {
  const petPage = await app.page(WINDOW_URLS.pet);
  const alphas = await petPage.evaluate(async (path) => {
    const video = document.createElement('video');
    video.crossOrigin = 'anonymous';
    video.muted = true;
    video.loop = true;
    video.src = `asset://localhost/${encodeURIComponent(path)}`;
    Object.assign(video.style, {
      position: 'fixed', left: '0', bottom: '0', width: '292px', height: '292px',
      zIndex: '1000', pointerEvents: 'none',
    });
    document.body.append(video);
    await video.play();
    await new Promise((resolve) => video.requestVideoFrameCallback(resolve));
    const canvas = document.createElement('canvas');
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    const context = canvas.getContext('2d');
    context.drawImage(video, 0, 0);
    const at = (x, y) => Array.from(context.getImageData(x, y, 1, 1).data);
    const [r, g, b, middle] = at(video.videoWidth / 2, video.videoHeight / 2);
    return { corner: at(8, 8)[3], middle, colour: { r, g, b } };
  }, file);
  assert.ok(alphas.corner <= 16, `the green corner is transparent: ${alphas.corner}`);
  assert.ok(alphas.middle >= 240, `the middle is opaque: ${alphas.middle}`);
  const near = (p, q) => ['r', 'g', 'b'].every((c) => Math.abs(p[c] - q[c]) <= 24);

  const stageTop = window.y + BAND;
  // The clip's middle, as the page drew it, shows in the middle of the stage.
  await poll(WAIT_MS, 'the clip over the stage', async () => {
    await screenshot(display, shotPath);
    const middle = await pixelAt(shotPath, window.x + STAGE / 2, stageTop + STAGE / 2);
    return near(middle, alphas.colour) ? true : undefined;
  });
  console.log(`    screenshot: ${shotPath}`);
  const corner = await pixelAt(shotPath, window.x + 12, stageTop + STAGE - 12);
  const beside = await pixelAt(shotPath, window.x + window.width + 6, stageTop + STAGE - 12);
  assert.ok(same(corner, beside), `corner ${JSON.stringify(corner)} vs ${JSON.stringify(beside)}`);
  await petPage.evaluate(() => document.querySelector('video[src^="asset:"]')?.remove());
}

export function pet(context) {
  return group(
    'pet on the desktop',
    async () => {
      // The back end serves the pet's generated media for the download case.
      const backend = await startBackend({ logDir: context.logDir, name: 'backend-pet' });
      let stopPanel;
      try {
        stopPanel = await startBottomPanel(context.display);
        const app = await launchApp({ ...context, name: 'pet', beforeStart: seedLocalPet });
        return {
          value: { ...context, app, backend },
          release: async () => {
            await app.close();
            await stopPanel();
            await backend.stop();
          },
        };
      } catch (error) {
        await stopPanel?.();
        await backend.stop();
        throw error;
      }
    },
    [
      [
        "the pet's first place keeps clear of the panel at the bottom of the screen",
        async ({ display }) => {
          const window = await waitForPet(display, true);
          // No place was saved: the stage sits 40 points in from the work area's bottom-right
          // corner, and the work area ends where the panel begins.
          assert.deepEqual(
            { x: window.x, stageBottom: window.y + BAND + STAGE },
            { x: SCREEN.width - 40 - STAGE, stageBottom: SCREEN.height - PANEL_HEIGHT - 40 },
          );
        },
      ],
      [
        'the pet shows on the desktop with the desktop visible around it',
        async ({ display, outputDir }) => {
          const window = await waitForPet(display, true);
          const shot = join(outputDir, 'pet-on-desktop.png');
          // The page draws within a few frames of showing.
          await poll(WAIT_MS, 'the pet drawn in its stage', async () => {
            await screenshot(display, shot);
            const middle = await pixelAt(
              shot,
              window.x + STAGE / 2,
              window.y + BAND + STAGE / 2,
            );
            const beside = await pixelAt(
              shot,
              window.x + window.width + 6,
              window.y + BAND + STAGE / 2,
            );
            return same(middle, beside) ? undefined : true;
          });
          console.log(`    screenshot: ${shot}`);
          // The empty band above the stage shows exactly what lies beside the window (on its
          // right: the main window may reach under its left edge).
          const band = await pixelAt(shot, window.x + window.width - 20, window.y + 20);
          const outside = await pixelAt(shot, window.x + window.width + 6, window.y + 20);
          assert.ok(same(band, outside), `band ${JSON.stringify(band)} vs ${JSON.stringify(outside)}`);
        },
      ],
      [
        'a timed-away Skill hides the pet for a second and the pet page hears it is back',
        async ({ app, display }) => {
          const before = await waitForPet(display, true);
          const petPage = await app.page(WINDOW_URLS.pet);
          const events = await captureEvents(petPage);
          const requestId = ' 1b4e28ba-2fa1-11d2-883f-0016d3cca427 ';
          const begun = await invoke(petPage, 'begin_pet_skill_away', {
            requestId,
            awayDurationSec: 1,
          });
          assert.deepEqual(begun, { ok: true, value: null });
          await waitForPet(display, false);
          await events.waitFor('skills://timed-away-return-due', WAIT_MS);
          const [due] = events.named('skills://timed-away-return-due');
          assert.deepEqual(JSON.parse(due.payloadJson), {
            requestId: requestId.trim(),
            restored: true,
          });
          const after = await waitForPet(display, true);
          assert.deepEqual({ x: after.x, y: after.y }, { x: before.x, y: before.y });
          // Another window may not send the pet away.
          const main = await app.page(WINDOW_URLS.main);
          const refused = await invoke(main, 'begin_pet_skill_away', {
            requestId: requestId.trim(),
            awayDurationSec: 1,
          });
          assert.equal(refused.ok, false);
          assert.match(JSON.stringify(refused.value), /can only hide the pet window/);
        },
      ],
      [
        'a keyed video plays in the pet page with the desktop showing where the green was',
        async ({ app, display, outputDir }) => {
          const keyed = keyedVideo(app.env);
          const window = await waitForPet(display, true);
          const shot = join(outputDir, 'pet-keyed-video.png');
          await expectPlayedWithAlpha(app, display, window, keyed, shot);
        },
      ],
      [
        'a pet video downloaded from the back end is keyed, published and played by the pet page',
        async ({ app, backend, display, outputDir }) => {
          const window = await waitForPet(display, true);
          const main = await app.page(WINDOW_URLS.main);
          const events = await captureEvents(main);
          const answer = await invoke(
            main,
            'cache_remote_pet_asset',
            {
              accountUid: null,
              petId: 'mochi',
              url: `${backend.url}/media/pets/mochi/idle.mp4`,
              kind: 'transition_video',
              operationId: 'e2e-download-1',
              slot: 'idle',
              extension: 'mp4',
              version: 1,
            },
            120000,
          );
          assert.equal(answer.ok, true, JSON.stringify(answer.value));
          // The answer is the pet data as it stands; the file is in the pet's keyed videos.
          assert.deepEqual(Object.keys(answer.value), ['accountUid', 'settings', 'userPetCache']);
          const published = join(
            app.env.XDG_DATA_HOME,
            CONFIG_FOLDER,
            'pets',
            'mochi',
            'keyed-videos',
            'idle.mov',
          );
          assert.ok(existsSync(published), `${published} was published`);
          // Published and announced: the change events of the download, and its progress.
          const phases = events
            .named('pet-assets://cache-change')
            .map((event) => JSON.parse(event.payloadJson).phase);
          assert.deepEqual(phases, ['download_started', 'published']);
          assert.ok(events.named('pet-assets://cache-progress').length > 0, 'progress was sent');
          assert.ok(
            (await backend.received('/media/pets/mochi/idle.mp4')).length === 1,
            'downloaded once from the back end',
          );
          await expectPlayedWithAlpha(
            app,
            display,
            window,
            published,
            join(outputDir, 'pet-downloaded-video.png'),
          );
        },
      ],
      [
        'the pet window picks up a new playback manifest from the back end without a restart',
        async ({ app, backend }) => {
          const petPage = await app.page(WINDOW_URLS.pet);
          const release = () =>
            petPage.evaluate(
              () => document.querySelector('[data-playback-release]')?.dataset.playbackRelease,
            );
          const first = await poll(WAIT_MS, 'the first manifest in the pet window', release);
          const next = '5e1f0c3a-2b4d-4e6f-8a9b-0c1d2e3f4a5b';
          assert.notEqual(first, next);
          for (const species of ['cat', 'dog']) {
            await backend.publishRelease(species, { releaseId: next, versionNo: 2 });
          }
          // The network coming back makes the window ask again at once.
          await poll(WAIT_MS, 'the new release in the pet window', async () => {
            await petPage.evaluate(() => window.dispatchEvent(new Event('online')));
            return (await release()) === next ? true : undefined;
          });
        },
      ],
      [
        "the window server's evidence counts the drawn pet, and a video hand-off covers its stage",
        async ({ app, display, outputDir }) => {
          await waitForPet(display, true);
          const petPage = await app.page(WINDOW_URLS.pet);
          const main = await app.page(WINDOW_URLS.main);
          const call = async (page, command, args) => {
            const answer = await invoke(page, command, args);
            assert.equal(answer.ok, true, `${command}: ${JSON.stringify(answer.value)}`);
            return answer.value;
          };

          // The placeholder pet is drawn on the stage, with transparent room around it.
          const evidence = await poll(WAIT_MS, 'evidence of the drawn pet', async () => {
            const value = await call(petPage, 'get_pet_stage_surface_evidence');
            return value.stageHasVisiblePixels && value.stageHasTransparentContent
              ? value
              : undefined;
          });
          assert.equal(evidence.captureSucceeded, true);
          assert.equal(evidence.petWindowOnActiveSpace, true);
          assert.equal(evidence.stageSampledPixelCount, STAGE * STAGE);
          const bounds = await call(petPage, 'capture_pet_window_surface_bounds');
          assert.equal(bounds.source, 'window');
          assert.equal(bounds.transitionSnapshot, null);
          assert.deepEqual(
            [bounds.imageWidth, bounds.imageHeight],
            [PET_SIZE.width, PET_SIZE.height],
          );
          assert.ok(
            bounds.content.y < STAGE,
            `the pet's drawing lies on the stage: ${JSON.stringify(bounds.content)}`,
          );

          const generation = await call(petPage, 'begin_pet_video_handoff_transition');
          assert.ok(Number.isInteger(generation) && generation > 0, `generation ${generation}`);
          const lease = (owner) =>
            call(petPage, 'is_pet_snapshot_lease_active', { owner, generation });
          assert.equal(await lease('video-handoff'), true);
          assert.equal(await lease('geometry'), false, 'leases are kept per owner');
          const handoff = await call(petPage, 'get_pet_video_handoff_surface_evidence', {
            generation,
          });
          assert.deepEqual(
            { ...handoff, stageVisiblePixelCount: handoff.stageVisiblePixelCount > 0 },
            {
              generationActive: true,
              petWindowOnActiveSpace: true,
              snapshotOnActiveSpace: true,
              stageHasVisiblePixels: true,
              stageVisiblePixelCount: true,
            },
          );
          // The cover shows the stage only, captured at this display's one pixel per point.
          const covered = await poll(WAIT_MS, 'the cover painted', async () => {
            const value = await call(petPage, 'capture_pet_window_surface_bounds');
            return value?.content ? value : undefined;
          });
          assert.equal(covered.source, 'snapshot');
          assert.deepEqual(covered.transitionSnapshot, {
            backingScale: 1,
            frameHeight: STAGE,
            frameWidth: STAGE,
            imageHeight: STAGE,
            imageWidth: STAGE,
          });
          const shot = join(outputDir, 'pet-video-handoff-cover.png');
          await screenshot(display, shot);
          console.log(`    screenshot: ${shot}`);

          // Other windows may not read the evidence.
          const refused = await invoke(main, 'get_pet_stage_surface_evidence');
          assert.deepEqual(refused, {
            ok: false,
            value: 'pet stage evidence can only be read by the pet window',
          });

          const finished = await call(petPage, 'finish_pet_video_handoff_transition', {
            generation,
          });
          assert.equal(finished, null);
          assert.equal(await lease('video-handoff'), false);
          assert.equal((await call(petPage, 'capture_pet_window_surface_bounds')).source, 'window');
          const after = await call(petPage, 'get_pet_video_handoff_surface_evidence', {
            generation,
          });
          assert.equal(after.generationActive, false);
        },
      ],
      [
        'the pet takes clicks only while its page has a frame presented',
        async ({ app, display }) => {
          const window = await waitForPet(display, true);
          const petPage = await app.page(WINDOW_URLS.pet);
          await petPage.evaluate(() => {
            window.__e2ePetPresses = 0;
            document.addEventListener('pointerdown', () => (window.__e2ePetPresses += 1), true);
          });
          const onPet = { x: window.x + STAGE / 2, y: window.y + BAND + STAGE / 2 };

          // A new render announced: the frame on screen no longer counts.
          const announced = await rendererReport(petPage, 1_000_000, 'target');
          assert.deepEqual(announced, { ok: true, value: 'applied' });
          await click(display, onPet, 1);
          await new Promise((resolve) => setTimeout(resolve, 700));
          assert.equal(await pressesSeen(petPage), 0, 'the click went through to the desktop');

          const presented = await rendererReport(petPage, 1_000_000, 'presented');
          assert.deepEqual(presented, { ok: true, value: 'applied' });
          await poll(WAIT_MS, 'the pet page to see a click', async () => {
            await click(display, onPet, 1);
            return (await pressesSeen(petPage)) > 0 ? true : undefined;
          });
        },
      ],
      [
        'hide_pet, show_pet and toggle_pet from the main page hide and show it',
        async ({ app, display }) => {
          const main = await app.page(WINDOW_URLS.main);
          const steps = [
            ['hide_pet', false],
            ['show_pet', true],
            ['toggle_pet', false],
            ['toggle_pet', true],
          ];
          for (const [command, shown] of steps) {
            const answer = await invoke(main, command);
            assert.equal(answer.ok, true, `${command}: ${JSON.stringify(answer.value)}`);
            assert.equal(answer.value.settings.petEnabled, shown, command);
            await waitForPet(display, shown);
          }
        },
      ],
      [
        "the tray's show/hide item hides and shows it",
        async ({ display }) => {
          // The tray host is the trayer that holds the icon; the other is the empty panel.
          const hosts = await visibleWindows(display, 'trayer');
          const icon = (await visibleWindows(display, APP_CLASS)).find((window) =>
            hosts.some(
              (host) =>
                window.x >= host.x &&
                window.y >= host.y &&
                window.x + window.width <= host.x + host.width &&
                window.y + window.height <= host.y + host.height,
            ),
          );
          assert.ok(icon, 'the tray icon');
          for (const shown of [false, true]) {
            await click(display, { x: icon.x + icon.width / 2, y: icon.y + icon.height / 2 }, 3);
            await new Promise((resolve) => setTimeout(resolve, 400));
            // The second item of the menu is the pet's show/hide item.
            await keys(display, 'Down', 'Down', 'Return');
            await waitForPet(display, shown);
          }
        },
      ],
    ],
  );
}
