// The fullscreen overlay as users get it (its page loads on demand): the screensaver preview and
// a wellness break driven command by command from the main page, under a window manager.

import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { invoke } from '../lib/bridge.mjs';
import { group } from '../lib/runner.mjs';
import { CONFIG_FOLDER, seedLocalPet } from '../lib/settings.mjs';
import { poll } from '../lib/wait.mjs';
import { OVERLAY_TITLE, PET_TITLE, petShown, shownOverlay } from '../lib/wellness.mjs';
import { startWindowManager } from '../lib/window_manager.mjs';
import { keys, pixels, screenshot, visibleWindowsTitled, xdotool } from '../lib/x11.mjs';
import { SCREEN } from '../lib/xvfb.mjs';

const run = promisify(execFile);
const WAIT_MS = 20000;

async function call(page, name, args) {
  const answer = await invoke(page, name, args);
  assert.equal(answer.ok, true, `${name}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

// Once the screensaver view exists it presents and acknowledges by itself: either answer is
// what a working overlay gives.
function assertOneOf(value, accepted, what) {
  assert.ok(accepted.includes(value), `${what}: ${JSON.stringify(value)}`);
}

function loadedPageUrls(app) {
  return app.browser
    .contexts()
    .flatMap((context) => context.pages())
    .map((page) => page.url());
}

// The pet's own folder, with a small keyed clip in it.
function clipInPetFolder(env) {
  const folder = join(env.XDG_DATA_HOME, CONFIG_FOLDER, 'pets', 'mochi');
  mkdirSync(folder, { recursive: true });
  const clip = join(folder, 'wellness-drink.webm');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i',
    'color=c=0x3080F0@0.8:s=64x64:d=1:r=10,format=yuva420p',
    '-c:v', 'libvpx-vp9', '-pix_fmt', 'yuva420p', '-auto-alt-ref', '0', clip,
  ]);
  return clip;
}

// Every window titled like the overlay (the main window has the same title), mapped or not.
async function windowIdsTitled(display, title) {
  try {
    return (await xdotool(display, ['search', '--name', title]))
      .split('\n')
      .filter(Boolean)
      .map(Number);
  } catch (error) {
    if (error.code === 1) {
      return [];
    }
    throw error;
  }
}

// The window manager's client list, bottom-most first.
async function clientStacking(display) {
  const { stdout } = await run('xprop', ['-root', '_NET_CLIENT_LIST_STACKING'], {
    env: { ...process.env, DISPLAY: display },
  });
  return [...stdout.matchAll(/0x[0-9a-f]+/g)].map((match) => Number.parseInt(match[0], 16));
}

async function focusedWindow(display) {
  return Number((await xdotool(display, ['getwindowfocus'])).trim());
}

async function setUp(context) {
  const stopWindowManager = await startWindowManager(context.display);
  try {
    let clip;
    const app = await launchApp({
      ...context,
      name: 'wellness-overlay',
      loadAllPages: false,
      beforeStart: (env) => {
        seedLocalPet(env);
        clip = clipInPetFolder(env);
      },
    });
    try {
      const main = await app.page(WINDOW_URLS.main);
      await poll(WAIT_MS, 'the pet on the desktop', () => petShown(context.display));
      return {
        value: { ...context, app, main, clip },
        release: async () => {
          await app.close();
          await stopWindowManager();
        },
      };
    } catch (error) {
      await app.close();
      throw error;
    }
  } catch (error) {
    await stopWindowManager();
    throw error;
  }
}

export function wellnessOverlay(context) {
  return group('wellness overlay', () => setUp(context), [
    [
      'at start-up the overlay exists, hidden, with no page loaded',
      async ({ app, display, main }) => {
        assert.ok(!loadedPageUrls(app).includes(WINDOW_URLS.screensaver), 'no overlay page');
        const all = await windowIdsTitled(display, OVERLAY_TITLE);
        const mapped = (await visibleWindowsTitled(display, OVERLAY_TITLE)).map((w) => w.window);
        assert.equal(all.filter((id) => !mapped.includes(id)).length, 1, 'one hidden overlay');
        const state = await call(main, 'get_screensaver_state');
        assert.equal(state.isShowing, false);
        assert.equal(state.mode, 'scheduled');
      },
    ],
    [
      'a preview loads the page and dims the whole screen with the pet away; Escape ends it',
      async ({ app, display, main, outputDir }) => {
        const before = join(outputDir, 'wellness-overlay-before.png');
        await screenshot(display, before);
        assert.equal(await call(main, 'preview_screensaver'), null);
        await app.page(WINDOW_URLS.screensaver);
        const state = await call(main, 'get_screensaver_state');
        assert.equal(state.mode, 'preview');
        assert.equal(state.isShowing, true);
        assertOneOf(
          await call(main, 'present_screensaver', { generation: state.generation }),
          ['accepted', 'already_started'],
          'present_screensaver',
        );
        const overlay = await poll(WAIT_MS, 'the overlay over the screen', () =>
          shownOverlay(display),
        );
        assert.deepEqual(await visibleWindowsTitled(display, PET_TITLE), [], 'the pet is away');
        await poll(WAIT_MS, 'the overlay to take the keyboard', async () =>
          (await focusedWindow(display)) === overlay.window ? true : undefined,
        );
        // The page dims the whole screen below its close button.
        const after = join(outputDir, 'wellness-overlay-preview.png');
        await screenshot(display, after);
        const patch = { x: 20, y: SCREEN.height - 60, width: 40, height: 40 };
        const [was, is] = [await pixels(before, patch), await pixels(after, patch)];
        const brightness = ({ r, g, b }) => r + g + b;
        assert.ok(
          is.every((pixel, i) => brightness(pixel) < brightness(was[i])),
          'the overlay dims what lay below it',
        );

        // Escape, as a user would press it, ends the preview.
        await keys(display, 'Escape');
        await poll(WAIT_MS, 'the overlay to go', async () =>
          (await shownOverlay(display)) ? undefined : true,
        );
        await poll(WAIT_MS, 'the pet to come back', () => petShown(display));
      },
    ],
    [
      'a wellness break, command by command: the pet comes back below the overlay, then it goes',
      async ({ clip, display, main, outputDir }) => {
        const refused = await invoke(main, 'show_wellness', {
          eventId: 'drink-water',
          petId: 'mochi',
          title: 'Water',
          description: 'A glass now.',
          videoPaths: [join(outputDir, 'elsewhere.webm')],
        });
        assert.equal(refused.ok, false);
        assert.match(refused.value, /^Pet media must be a file in the pet's own folder: /);

        const generation = await call(main, 'show_wellness', {
          eventId: 'drink-water',
          petId: 'mochi',
          title: 'Water',
          description: 'A glass now.',
          videoPaths: [clip],
        });
        assert.equal(await call(main, 'release_wellness_presentation', { generation }), null);
        assertOneOf(
          await call(main, 'present_wellness', { generation }),
          ['accepted', 'already_started'],
          'present_wellness',
        );
        const overlay = await poll(WAIT_MS, 'the break over the screen', () =>
          shownOverlay(display),
        );
        assert.deepEqual(await visibleWindowsTitled(display, PET_TITLE), [], 'the pet is away');
        assertOneOf(
          await call(main, 'acknowledge_wellness_visible_frame', { generation }),
          ['accepted', 'already_acknowledged'],
          'acknowledge_wellness_visible_frame',
        );

        assert.equal(await call(main, 'hide_wellness', { generation }), 'accepted');
        assert.ok(await shownOverlay(display), 'the overlay stays for the pet to come back');

        assert.equal(await call(main, 'prepare_pet_return_after_wellness', { generation }), null);
        const pet = await poll(WAIT_MS, 'the pet below the overlay', () => petShown(display));
        // The focused overlay covers the screen without a frame, which openbox stacks in its
        // full-screen layer; a restack below a window of another layer sends the pet to the
        // bottom of its own. So here the pet is below the overlay, not necessarily directly.
        let stacking = [];
        await poll(WAIT_MS, 'the pet below the overlay in the stacking order', async () => {
          stacking = await clientStacking(display);
          const petAt = stacking.indexOf(pet.window);
          return petAt >= 0 && petAt < stacking.indexOf(overlay.window) ? true : undefined;
        });
        await screenshot(display, join(outputDir, 'wellness-overlay-return.png'));

        assert.equal(await call(main, 'restore_pet_after_wellness', { generation }), true);
        assert.equal(await shownOverlay(display), undefined, 'the overlay is gone');
        assert.ok(await petShown(display), 'the pet stays');
        const state = await call(main, 'get_screensaver_state');
        assert.equal(state.wellnessPresented, false);
        assert.equal(state.screensaverPetRetired, false);
      },
    ],
  ]);
}
