// What a new user meets day to day, shown on screen: the account's sign-out and deletion, the
// pet pages' names for photos and videos, a file dialog, a video without a viewer, the terminal
// the application writes to, the reminder card's place under a window manager, and the installed
// copy's launch-at-login entry. Screenshots of each land in the output folder.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { invokeOk } from '../lib/bridge.mjs';
import { onlyAccountUid } from '../lib/identity.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { click, waitForElement } from '../lib/page_elements.mjs';
import { activeReminderEpoch } from '../lib/reminder_account.mjs';
import { group } from '../lib/runner.mjs';
import { CONFIG_FOLDER, seedLocalPet } from '../lib/settings.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { poll } from '../lib/wait.mjs';
import { startWindowManager } from '../lib/window_manager.mjs';
import { focusWindowTitled, keys, onlyWindowTitled, screenshot, xdotool } from '../lib/x11.mjs';

const WAIT_MS = 30000;
// How long the card may take to reach its place once it is on the screen.
const PLACED_MS = 3000;
const KUMO = 'e2e-kumo';
const MAPLE = 'e2e-maple';
const SLOT = '12-tr-curled-to-sphinx';

function shooter(outputDir, prefix) {
  let shots = 0;
  return async (page, name) => {
    shots += 1;
    const path = join(outputDir, `${prefix}-${shots}-${name}.png`);
    await page.screenshot({ path, fullPage: true });
    console.log(`    screenshot: ${path}`);
  };
}

async function openGeneralSettings(main) {
  if (!(await main.evaluate(() => document.querySelector('.settings-sheet') !== null))) {
    await click(main, 'button', /^General settings$/);
  }
  await waitForElement(main, '[role="dialog"] h2', /^Settings$/);
}

// A control on a page taller than its window: brought into view, then clicked at its centre.
async function clickInView(page, selector, text) {
  const element = await waitForElement(page, selector, text, { enabled: true });
  await element.evaluate((node) => node.scrollIntoView({ block: 'center' }));
  const box = await element.boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

async function closeSettings(main) {
  await click(main, 'button', /^Close settings$/);
  await main.waitForFunction(() => document.querySelector('.settings-sheet') === null, null, {
    timeout: WAIT_MS,
    polling: 100,
  });
}

// A desktop with a browser (the stand-in one) but no viewer for the pet's files: xdg-open, first
// on the application's search path, writes down each file it is asked to open and answers as
// the real one does when nothing can open it; links go on to the real one.
function desktopWithoutViewer(folder) {
  const bin = join(folder, 'bin');
  mkdirSync(bin, { recursive: true });
  const asked = join(folder, 'asked.txt');
  const real = execFileSync('sh', ['-c', 'command -v xdg-open'], { encoding: 'utf8' }).trim();
  writeFileSync(
    join(bin, 'xdg-open'),
    [
      '#!/bin/sh',
      'case "$1" in',
      `  file:*) printf '%s\\n' "$1" >> '${asked}'`,
      `    echo "xdg-open: no method available for opening '$1'" >&2`,
      '    exit 3 ;;',
      'esac',
      `exec '${real}' "$@"`,
      '',
    ].join('\n'),
  );
  chmodSync(join(bin, 'xdg-open'), 0o755);
  return {
    beforeStart: (env) => {
      env.PATH = `${bin}:${env.PATH}`;
      // The user's pictures, where a photo dialog starts.
      mkdirSync(join(env.HOME, 'Pictures'), { recursive: true });
      execFileSync('convert', ['-size', '48x48', 'xc:orange', join(env.HOME, 'Pictures', 'kumo-at-the-window.png')]);
    },
    asked: () => {
      try {
        return readFileSync(asked, 'utf8').split('\n').filter(Boolean);
      } catch {
        return [];
      }
    },
  };
}

function mainScreens(context) {
  const shot = shooter(context.outputDir, 'user-meets');
  const folder = mkdtempSync(join(tmpdir(), 'e2e-user-meets-'));
  const desktop = desktopWithoutViewer(folder);
  const state = { uid: null };
  return group(
    'what a user meets in the main window',
    async () => {
      const services = await launchWithLocalServices(context, 'user-meets', {
        beforeStart: (env) => {
          seedLocalPet(env);
          desktop.beforeStart(env);
        },
      });
      return {
        value: services,
        release: async () => {
          await services.stop();
          rmSync(folder, { recursive: true, force: true });
        },
      };
    },
    [
      [
        'signed in, the account card speaks of the account; the sheet is titled Settings',
        async ({ app, backend, browser, identityUrl }) => {
          const main = await app.page(WINDOW_URLS.main);
          await openGeneralSettings(main);
          await signInWithGoogle(main, browser, '.settings-account');
          state.uid = await poll(WAIT_MS, 'the account', () =>
            onlyAccountUid(identityUrl).catch(() => undefined),
          );
          // The account's own pet and an adopted companion; no pet of this computer only.
          const pets = [
            { serverId: KUMO, name: 'Kumo', species: 'cat', source: 'user', updatedAt: '2026-12-01T00:00:00Z' },
            {
              serverId: MAPLE,
              name: 'Maple',
              species: 'dog',
              source: 'adopted',
              companionId: 'b0cbbb34-7470-4a83-aca0-2f4cb9f99ba9',
              updatedAt: '2026-12-01T00:00:00Z',
            },
          ];
          await backend.setPets(state.uid, pets);
          await poll(WAIT_MS, "the main window's read of the account's pets", async () =>
            (await backend.received('/api/pets')).length > 0 ? true : undefined,
          );
          await invokeOk(main, 'get_user_pet_cache', { uid: state.uid });
          await invokeOk(main, 'set_user_pets', { uid: state.uid, pets });
          await invokeOk(main, 'delete_pet', { petId: 'mochi' });
          await waitForElement(
            main,
            '.settings-account .settings-card__body',
            /^Your pets and their progress are kept with this account on every device\.$/,
          );
          await shot(main, 'settings-signed-in');
          await closeSettings(main);
          await waitForElement(main, '.home-pets__pet', /Maple/);
          await waitForElement(main, '.home-pets__pet', /Kumo/);
          await shot(main, 'home-signed-in');
        },
      ],
      [
        "an adopted companion's page names its videos for a person and offers no Regenerate; a video without a viewer says so",
        async ({ app }) => {
          const main = await app.page(WINDOW_URLS.main);
          const pets = join(app.env.XDG_DATA_HOME, CONFIG_FOLDER, 'pets', MAPLE);
          const video = join(pets, 'keyed-videos', `${SLOT}.mov`);
          const pose = join(pets, 'generated-images', '05-sit-front.png');
          mkdirSync(join(pets, 'keyed-videos'), { recursive: true });
          mkdirSync(join(pets, 'generated-images'), { recursive: true });
          writeFileSync(video, 'a keyed video');
          execFileSync('convert', ['-size', '64x64', 'xc:tan', pose]);
          await invokeOk(main, 'save_user_pet_override', {
            serverId: MAPLE,
            petOverride: { generatedImagePaths: [pose], generatedVideoPaths: [video] },
          });
          await click(main, '.home-pets__open', /^Open Maple$/);
          await waitForElement(main, '.pet-media__slot', /^Video 12$/).catch(async (error) => {
            await shot(main, 'adopted-pet-page-failed');
            console.log(await main.evaluate(() => document.querySelector('main')?.textContent));
            throw error;
          });
          const shown = await main.evaluate(() => document.body.textContent);
          assert.ok(!shown.includes(SLOT), 'no slot name on the page');
          assert.equal(
            await main.evaluate(() => document.querySelectorAll('.pet-media__regenerate').length),
            0,
            'nothing to regenerate for an adopted companion',
          );
          await clickInView(main, '.pet-media__video button', /^Open video 12$/);
          await waitForElement(main, '.pet-media [role="alert"]', /^No app on this computer can open this file\./);
          assert.equal(desktop.asked().length, 1, 'the desktop was asked once');
          await shot(main, 'adopted-pet-page');
          await clickInView(main, '.pet-page__back', null);
        },
      ],
      [
        "the photo dialog starts in the user's pictures, titled for a person; the photo is named by its place",
        async ({ app }) => {
          const main = await app.page(WINDOW_URLS.main);
          const photo = join(mkdtempSync(join(tmpdir(), 'e2e-photo-')), 'front.png');
          execFileSync('convert', ['-size', '32x32', 'xc:red', photo]);
          await click(main, '.home-pets__open', /^Open Kumo$/);
          await clickInView(main, '.pet-photos button', /^Add photos$/);
          const title = 'Choose photos of your pet — Corvelle';
          const dialog = await poll(WAIT_MS, 'the photo dialog', async () => {
            const ids = await xdotool(context.display, ['search', '--onlyvisible', '--name', '^Choose photos'])
              .then((out) => out.trim().split('\n').filter(Boolean))
              .catch(() => []);
            return ids[0];
          });
          assert.equal((await xdotool(context.display, ['getwindowname', dialog])).trim(), title);
          await focusWindowTitled(context.display, '^Choose photos');
          const path = join(context.outputDir, 'user-meets-photo-dialog.png');
          await screenshot(context.display, path);
          console.log(`    screenshot: ${path}`);
          await xdotool(context.display, ['type', '--delay', '20', photo]);
          await keys(context.display, 'Return');
          await waitForElement(main, '.pet-photos__file', /^Photo 1$/);
          assert.ok(
            !(await main.evaluate(() => document.body.textContent)).includes('source-photo-'),
            "no copy's file name on the page",
          );
          await shot(main, 'own-pet-photos');
          await clickInView(main, '.pet-page__back', null);
        },
      ],
      [
        'Logout asks first; signed out, the home does not claim there are no pets',
        async ({ app }) => {
          const main = await app.page(WINDOW_URLS.main);
          await openGeneralSettings(main);
          await click(main, '.settings-account button', /^Logout$/);
          await waitForElement(main, '[role="dialog"] h2', /^Log out\?$/);
          await shot(main, 'logout-asks');
          await click(main, '[role="dialog"] button', /^Cancel$/);
          assert.ok(
            await main.evaluate(() => document.querySelector('.settings-account__who') !== null),
            'still signed in after Cancel',
          );
          await click(main, '.settings-account button', /^Logout$/);
          await click(main, '[role="dialog"] button', /^Log out$/);
          await waitForElement(main, '.settings-account button', /^Continue with Google$/);
          await waitForElement(
            main,
            '.settings-account .settings-card__body',
            /^Sign in to keep your pets and their progress with you on every device\.$/,
          );
          await closeSettings(main);
          await waitForElement(
            main,
            '.home-pets__empty',
            /^Your pets are kept with your account\. Sign in to see them here\.$/,
          );
          await shot(main, 'home-signed-out');
        },
      ],
      [
        "account deletion: Skip on the survey goes on to the confirmation, and a message says it's done",
        async ({ app, browser }) => {
          const main = await app.page(WINDOW_URLS.main);
          await openGeneralSettings(main);
          await signInWithGoogle(main, browser, '.settings-account');
          await click(main, '.settings-account button', /^Delete$/);
          await waitForElement(main, '[role="dialog"] h2', /^Before you go, could you share why\?$/);
          await shot(main, 'deletion-survey');
          await click(main, '[role="dialog"] button', /^Skip$/);
          await waitForElement(main, '[role="alertdialog"] h2', /^Delete your account\?$/);
          await shot(main, 'deletion-confirm');
          await click(main, '[role="alertdialog"] button', /^Delete Account$/);
          await waitForElement(main, '[role="dialog"] h2', /^Account deleted$/);
          await shot(main, 'deletion-done');
          await click(main, '[role="dialog"] button', /^OK$/);
          await waitForElement(main, '.settings-account button', /^Continue with Google$/);
        },
      ],
      [
        'the terminal names real problems only: no missing font, no early event, no skill-menu trace',
        async ({ app }) => {
          const log = readFileSync(app.logPath, 'utf8');
          for (const noise of ['google-sans-flex', 'Unhandled signal', '[skills:menu:trace]']) {
            assert.ok(!log.includes(noise), `"${noise}" in the application's log`);
          }
        },
      ],
    ],
  );
}

// The card at the top right of the work area, 24 pixels in, also where a window manager places
// new windows itself.
function reminderCardUnderWindowManager(context) {
  const { display, outputDir } = context;
  return group(
    'the reminder card under a window manager',
    async () => {
      const stopWindowManager = await startWindowManager(display);
      try {
        const services = await launchWithLocalServices(context, 'reminder-card-managed', {
          beforeStart: seedLocalPet,
        });
        return {
          value: services,
          release: async () => {
            await services.stop();
            await stopWindowManager();
          },
        };
      } catch (error) {
        await stopWindowManager();
        throw error;
      }
    },
    [
      [
        'a due reminder shows its card at the top right, 24 pixels in',
        async ({ app, browser, identityUrl }) => {
          const main = await app.page(WINDOW_URLS.main);
          await click(main, 'button', /^General settings$/);
          await signInWithGoogle(main, browser, '.settings-account');
          const uid = await poll(WAIT_MS, 'the account', () =>
            onlyAccountUid(identityUrl).catch(() => undefined),
          );
          await invokeOk(main, 'set_ask_shortcut_available', { available: true });
          const account = { accountId: uid, accountEpoch: await activeReminderEpoch(main, uid, WAIT_MS) };
          await invokeOk(main, 'commit_reminder_operation', {
            ...account,
            operation: {
              kind: 'create',
              operationId: '7c6b5a49-3827-4160-9f5e-4d3c2b1a0f9e',
              reminderId: '8d7c6b5a-4938-4271-8a6f-5e4d3c2b1a0f',
              actor: { kind: 'user', actorRef: null },
              content: 'Stretch your legs',
              triggerAt: new Date(Date.now() + 5000).toISOString(),
              source: { kind: 'quick_create' },
            },
          });
          await poll(WAIT_MS, 'the card, drawn', async () => {
            const shown = await onlyWindowTitled(display, '^Corvelle Reminder$');
            return shown !== undefined && shown.height > 100 ? shown : undefined;
          });
          const [width] = (await xdotool(display, ['getdisplaygeometry'])).trim().split(' ').map(Number);
          // The window manager may map the card a moment before it has taken the card's place.
          let card;
          await poll(PLACED_MS, 'the card at the top right of the work area', async () => {
            card = await onlyWindowTitled(display, '^Corvelle Reminder$');
            return card?.x === width - 24 - 374 && card?.y === 24 ? true : undefined;
          }).catch(() => {});
          const path = join(outputDir, 'user-meets-reminder-card-managed.png');
          await screenshot(display, path);
          console.log(`    screenshot: ${path}`);
          assert.equal(card?.x, width - 24 - 374, `at the right of the work area: ${JSON.stringify(card)}`);
          assert.equal(card?.y, 24, `at the top of the work area: ${JSON.stringify(card)}`);
        },
      ],
    ],
  );
}

// The application installed as a user installs it, started once; its launch-at-login entry had
// been written by a build run in place.
function installedCopyLoginEntry(context) {
  return group(
    "the installed copy and another copy's launch-at-login entry",
    async () => {
      const prefix = mkdtempSync(join(tmpdir(), 'zorlan-e2e-install-'));
      const buildDir = join(context.binary, '..', '..');
      execFileSync('cmake', ['--install', buildDir, '--prefix', prefix], { stdio: 'ignore' });
      return { value: { prefix }, release: async () => rmSync(prefix, { recursive: true, force: true }) };
    },
    [
      [
        "the installed copy takes over the entry that starts the build folder's copy, without a word",
        async ({ prefix }) => {
          const installed = join(prefix, 'lib', 'corvelle', 'corvelle');
          let entry;
          const app = await launchApp({
            ...context,
            binary: installed,
            name: 'installed-copy',
            beforeStart: (env) => {
              seedLocalPet(env);
              const autostart = join(env.XDG_CONFIG_HOME, 'autostart');
              mkdirSync(autostart, { recursive: true });
              entry = join(autostart, 'corvelle.desktop');
              writeFileSync(
                entry,
                `[Desktop Entry]\nType=Application\nName=Corvelle\nExec=${context.binary} --autostart\nX-GNOME-Autostart-enabled=true\n`,
              );
            },
          });
          try {
            await app.page(WINDOW_URLS.main);
            const written = await poll(WAIT_MS, 'the entry taken over', () => {
              const text = readFileSync(entry, 'utf8');
              return text.includes(`Exec=${installed} --autostart`) ? text : undefined;
            });
            assert.ok(!written.includes(context.binary), written);
            const log = readFileSync(app.logPath, 'utf8');
            assert.ok(!log.includes('autostart entry'), log);
          } finally {
            await app.close();
          }
        },
      ],
    ],
  );
}

export function userMeets(context) {
  return [mainScreens(context), reminderCardUnderWindowManager(context), installedCopyLoginEntry(context)];
}
