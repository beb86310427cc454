// The promise of the product, as a new user meets it on a desktop with a window manager, a
// compositor and a tray host, starting the application with the README's `scripts/run`: the
// welcome story, the path to adoption, sign-in through the system browser, a companion adopted
// and named, and that companion on the desktop as itself; then, after quitting from the tray and
// starting again, still signed in as the same account with the same pet on the desktop.

import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { WINDOW_URLS, freePort, isolatedEnvironment } from '../lib/app.mjs';
import { keyedFirstFrame, likeness } from '../lib/companion_likeness.mjs';
import { fakeBrowser } from '../lib/fake_browser.mjs';
import { onlyAccountUid } from '../lib/identity.mjs';
import { click, waitForElement } from '../lib/page_elements.mjs';
import { startWithRunScript } from '../lib/run_script.mjs';
import { group } from '../lib/runner.mjs';
import { CONFIG_FOLDER } from '../lib/settings.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { chooseExit, trayIcon } from '../lib/tray.mjs';
import { poll, within } from '../lib/wait.mjs';
import { startWindowManager } from '../lib/window_manager.mjs';
import { screenshot, visibleWindowsTitled } from '../lib/x11.mjs';

const COMPANION = { id: 'b0cbbb34-7470-4a83-aca0-2f4cb9f99ba9', name: 'Maple' };
const PET_NAME = 'Marmalade';
const PET_TITLE = 'Corvelle Pet';
// From "Make it Official" to the companion on the desktop.
const ADOPTED_ON_DESKTOP_MS = 20000;
// From the application's start to the same pet on the desktop again.
const BACK_ON_DESKTOP_MS = 5000;
const QUIT_TIMEOUT_MS = 20000;
const FLOW_TIMEOUT_MS = 15000;
// Mean colour difference per channel (0-255) between the stage and the companion's frame where
// it is opaque: about 1 for the companion itself, above 25 for another orange companion.
const LIKENESS_LIMIT = 12;

export function journey(context) {
  const { display, outputDir } = context;
  let shots = 0;
  const shot = async (page, name) => {
    shots += 1;
    const path = join(outputDir, `journey-${shots}-${name}.png`);
    await page.screenshot({ path });
    console.log(`    screenshot: ${path}`);
  };

  // The pet window and its stage on the display, once the pet page plays a keyed video of
  // `petId` there and the stage looks like the companion's own first frame.
  async function companionOnDesktop(run, petId, frame, deadline, name) {
    const pet = await run.page(WINDOW_URLS.pet);
    const path = join(outputDir, `journey-${name}.png`);
    let last = null;
    const found = await poll(
      Math.max(0, deadline - Date.now()),
      'the companion on the desktop',
      async () => {
        const [window] = await visibleWindowsTitled(display, `^${PET_TITLE}$`);
        const page = await pet.evaluate(() => {
          const video = document.querySelector('video[data-pet-media="video"]');
          const stage = document.querySelector('.pet-stage');
          return {
            src: video === null ? null : decodeURIComponent(video.currentSrc),
            playing: video !== null && video.readyState >= 2 && video.currentTime > 0,
            stage: stage === null ? null : stage.getBoundingClientRect().toJSON(),
          };
        });
        last = { window: window ?? null, ...page };
        if (!window || !page.playing || !page.src.includes(`/pets/${petId}/keyed-videos/`)) {
          return undefined;
        }
        await screenshot(display, path);
        const stage = {
          x: window.x + Math.round(page.stage.x),
          y: window.y + Math.round(page.stage.y),
          width: Math.round(page.stage.width),
          height: Math.round(page.stage.height),
        };
        const seen = await likeness(path, stage, frame);
        last = { ...last, seen };
        return seen.difference < LIKENESS_LIMIT
          ? { window, stage, seen }
          : undefined;
      },
      500,
    ).catch((error) => {
      throw new Error(`${error.message}; last seen: ${JSON.stringify(last)}`);
    });
    console.log(`    screenshot: ${path} (likeness ${JSON.stringify(found.seen)})`);
    return found;
  }

  return group(
    'the core journey of a new user',
    async () => {
      const stopWindowManager = await startWindowManager(display);
      const root = mkdtempSync(join(tmpdir(), 'zorlan-e2e-journey-'));
      const browser = fakeBrowser();
      const state = { run: null, uid: null, petId: null };
      const release = async () => {
        await state.run?.stop();
        await stopWindowManager();
        browser.remove();
        rmSync(root, { recursive: true, force: true });
      };
      try {
        const port = await freePort();
        const env = {
          ...isolatedEnvironment(root, display, port, { loadAllPages: false }),
          ...browser.env,
        };
        browser.beforeStart(env);
        const frame = await keyedFirstFrame(COMPANION.id, join(root, 'companion-frame.png'));
        state.run = await startWithRunScript(context, 'journey-first-start', env, port);
        return { value: { state, browser, env, port, frame }, release };
      } catch (error) {
        await release();
        throw error;
      }
    },
    [
      [
        'a new user adopts a companion, which appears on the desktop as itself',
        async ({ state, browser, env, frame }) => {
          const { run } = state;
          const main = await run.page(WINDOW_URLS.main);

          await waitForElement(main, '.welcome-story');
          await waitForElement(main, 'button', /^SAY HELLO!$/, { enabled: true });
          await shot(main, 'welcome');
          await click(main, 'button', /^SAY HELLO!$/);

          await waitForElement(main, 'h1, h2', /^Who's joining you today\?$/);
          await main.waitForFunction(() => document.getAnimations().length === 0, null, {
            polling: 100,
          });
          await shot(main, 'path-choice');
          await click(main, '.path-choice__card:last-of-type button', /^Continue$/);

          // Adopting needs an account: the system browser signs the user in.
          await waitForElement(main, '[role="dialog"]');
          await shot(main, 'sign-in');
          await signInWithGoogle(main, browser, '[role="dialog"]');

          await waitForElement(main, 'h1', /^Ready to adopt a friend\?$/);
          await waitForElement(main, '.adoption-scene__hotspot');
          await shot(main, 'scene');
          await main.evaluate((name) => {
            const hotspots = [...document.querySelectorAll('.adoption-scene__hotspot')];
            hotspots.find((spot) => spot.getAttribute('aria-label').startsWith(name)).focus();
          }, COMPANION.name);
          await main.keyboard.press('Enter');
          await waitForElement(main, 'button', /^I want her$/, { enabled: true });
          await shot(main, 'companion');
          await click(main, 'button', /^I want her$/);

          await waitForElement(main, 'h1', /^Adoption Certificate$/);
          // Before a name is typed the ID card asks for one, as the field does; the date is
          // set in small capitals.
          await waitForElement(main, '.id-card .id-card__placeholder', /^Give her a name$/);
          assert.equal(
            await main.evaluate(() => [...document.querySelectorAll('.id-card p')].some((p) => p.textContent === 'N/A')),
            false,
            'no placeholder text of a form on the card',
          );
          assert.equal(
            await main.evaluate(() => getComputedStyle(document.querySelector('.adoption-certificate__date')).fontVariantCaps),
            'all-small-caps',
          );
          await shot(main, 'certificate-unnamed');
          const nameField = await waitForElement(main, 'input', /^Give her a name$/);
          await nameField.focus();
          await main.keyboard.type(PET_NAME);
          await waitForElement(main, 'button', /^Make it Official$/, { enabled: true });
          await shot(main, 'certificate');
          await click(main, 'button', /^Make it Official$/);
          const official = Date.now();

          await waitForElement(main, '.home-pets__pet--active', new RegExp(PET_NAME));
          await shot(main, 'home');
          state.uid = await onlyAccountUid(run.services.identity);
          // The account's pet cache as the application wrote it (reading it through a command
          // would change it).
          const cacheFile = join(env.XDG_CONFIG_HOME, CONFIG_FOLDER, 'user_pets', `${state.uid}.json`);
          const adopted = await poll(FLOW_TIMEOUT_MS, `${PET_NAME} in the account's cache`, () =>
            JSON.parse(readFileSync(cacheFile, 'utf8')).userPets.find((pet) => pet.name === PET_NAME),
          );
          assert.equal(adopted.companionId, COMPANION.id);
          state.petId = adopted.serverId;

          const seen = await companionOnDesktop(
            run,
            state.petId,
            frame,
            official + ADOPTED_ON_DESKTOP_MS,
            'adopted-on-desktop',
          );
          console.log(`    on the desktop ${Date.now() - official} ms after "Make it Official"`);
        },
      ],
      [
        'quit from the tray and started again, the user is signed in with the same pet',
        async ({ state, env, port, frame }) => {
          assert.ok(state.petId, 'the first case adopted a pet');
          const icon = await poll(15000, 'the tray icon', () => trayIcon(display));
          await chooseExit(display, icon);
          const status = await within(QUIT_TIMEOUT_MS, 'scripts/run to end', state.run.app.exited);
          assert.deepEqual(status, { code: 0, signal: null }, state.run.output().slice(-2000));
          await state.run.stop();
          state.run = null;

          state.run = await startWithRunScript(context, 'journey-second-start', env, port);
          const { run } = state;
          const started = run.servicesStartedAtEpochMs;
          await companionOnDesktop(
            run,
            state.petId,
            frame,
            started + BACK_ON_DESKTOP_MS,
            'back-on-desktop',
          );
          console.log(`    on the desktop ${Date.now() - started} ms after the start`);

          const main = await run.page(WINDOW_URLS.main);
          await waitForElement(main, '.home-pets__pet--active', new RegExp(PET_NAME));
          assert.equal(await main.locator('.welcome-story').count(), 0, 'no welcome story');
          await shot(main, 'home-again');
          assert.equal(await onlyAccountUid(run.services.identity), state.uid, 'the same account');
        },
      ],
    ],
  );
}
