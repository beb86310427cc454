// The folders the user grants the assistant, in the real application: nothing is granted at
// first; a grant written before launch lets the file tools into that folder and no further,
// whatever the caller sends, and only for the main window; the settings sheet lists it, and
// "Add folder…" grants what the user picks in the system's folder dialog. A granted folder
// replaced by another grants nothing: the sheet says so, and "Grant again…" grants the folder
// now there.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, realpathSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { invoke } from '../lib/bridge.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { click, waitForElement } from '../lib/page_elements.mjs';
import { grantDeviceFolders, seedLocalPet } from '../lib/settings.mjs';
import { group } from '../lib/runner.mjs';
import { poll } from '../lib/wait.mjs';
import { screenshot, visibleWindowIdsTitled, xdotool } from '../lib/x11.mjs';

const WAIT_MS = 20000;
const GROUP = 'assistant folder access';

// Picks `folder` in the system's folder dialog the page just opened, as a user types it.
async function pickInFolderDialog(context, folder, shotName = null) {
  const dialog = await poll(WAIT_MS, 'the folder dialog on screen', async () => {
    const ids = await visibleWindowIdsTitled(context.display, '^Choose a folder');
    return ids.length > 0 ? ids[0] : undefined;
  });
  await xdotool(context.display, ['windowfocus', '--sync', String(dialog)]);
  if (shotName !== null) {
    const shot = join(context.outputDir, shotName);
    await screenshot(context.display, shot);
    console.log(`    screenshot: ${shot}`);
  }
  await xdotool(context.display, ['key', 'ctrl+a']);
  await xdotool(context.display, ['type', '--delay', '20', folder]);
  await xdotool(context.display, ['key', 'Return']);
}

// A granted folder with one note, a folder beside it that is never granted, and one more the
// user picks in the dialog.
function fixtureFolders() {
  const root = realpathSync(mkdtempSync(join(tmpdir(), 'zorlan-e2e-device-')));
  const granted = join(root, 'granted');
  const outside = join(root, 'outside');
  const picked = join(root, 'picked');
  for (const folder of [granted, outside, picked]) {
    mkdirSync(folder, { recursive: true });
  }
  writeFileSync(join(granted, 'note.txt'), 'hello from the granted folder\n');
  writeFileSync(join(outside, 'secret.txt'), 'not for the assistant\n');
  return { root, granted, outside, picked };
}

export function deviceAccessNoneGranted(context) {
  return group(
    `${GROUP}: nothing granted at first`,
    async () => {
      const app = await launchApp({ ...context, name: 'device-access-none' });
      return { value: { app }, release: () => app.close() };
    },
    [
      [
        'the main window sees no granted folder',
        async ({ app }) => {
          const main = await app.page(WINDOW_URLS.main);
          const access = await invoke(main, 'get_device_access');
          assert.deepEqual(access, {
            ok: true,
            value: {
              grantedFolders: [],
              suspendedFolders: [],
              scriptsEnabled: false,
              locationToolEnabled: false,
            },
          });
        },
      ],
    ],
  );
}

export function deviceAccessGranted(context) {
  const folders = fixtureFolders();
  return group(
    `${GROUP}: a folder granted before launch`,
    async () => {
      const services = await launchWithLocalServices(context, 'device-access', {
        beforeStart: (env) => {
          seedLocalPet(env);
          grantDeviceFolders(env, [folders.granted]);
        },
      });
      return {
        value: { ...services },
        release: async () => {
          await services.stop();
          rmSync(folders.root, { recursive: true, force: true });
        },
      };
    },
    [
      [
        'the file tools work inside the grant and nowhere else, whatever the caller sends',
        async ({ app }) => {
          const main = await app.page(WINDOW_URLS.main);
          const everything = ['/'];
          const listed = await invoke(main, 'device_fs_list', {
            args: { path: folders.granted },
            grantedRoots: everything,
          });
          assert.equal(listed.ok, true, JSON.stringify(listed.value));
          assert.deepEqual(
            listed.value.entries.map((entry) => [entry.name, entry.type, entry.size]),
            [['note.txt', 'file', 30]],
          );
          const read = await invoke(main, 'device_fs_read', {
            args: { path: join(folders.granted, 'note.txt') },
            grantedRoots: everything,
          });
          assert.deepEqual(read, {
            ok: true,
            value: { content: 'hello from the granted folder\n', size: 30, truncated: false, lines: 2 },
          });
          for (const [command, path] of [
            ['device_fs_read', join(folders.outside, 'secret.txt')],
            ['device_fs_list', folders.outside],
          ]) {
            const refused = await invoke(main, command, { args: { path }, grantedRoots: everything });
            assert.equal(refused.ok, false, command);
            assert.equal(refused.value.code, 'permission_required', JSON.stringify(refused.value));
            assert.equal(refused.value.message, `${path} is outside granted roots [${folders.granted}]`);
          }
        },
      ],
      [
        'the pet window may not call them',
        async ({ app }) => {
          const pet = await app.page(WINDOW_URLS.pet);
          const refused = await invoke(pet, 'device_fs_read', {
            args: { path: join(folders.granted, 'note.txt') },
            grantedRoots: [],
          });
          assert.equal(refused.ok, false);
          assert.doesNotMatch(JSON.stringify(refused.value), /hello/);
          const access = await invoke(pet, 'get_device_access');
          assert.equal(access.ok, false);
        },
      ],
      [
        'the settings sheet lists the grant and adds the folder picked in the dialog',
        async ({ app }) => {
          const main = await app.page(WINDOW_URLS.main);
          await click(main, 'button', /^General settings$/);
          await click(main, '.settings-tab', /^Integrations$/);
          await waitForElement(main, '#device-access-title', /^Assistant access on this computer$/);
          await waitForElement(main, '.settings-device-access__path', folders.granted);
          await main.evaluate(() =>
            document.querySelector('.settings-device-access').scrollIntoView(),
          );
          const shot = join(context.outputDir, 'device-access-settings.png');
          await main.screenshot({ path: shot });
          console.log(`    screenshot: ${shot}`);

          await click(main, '.settings-device-access__actions button', /^Add folder…$/);
          await pickInFolderDialog(context, folders.picked, 'device-access-dialog.png');
          await waitForElement(main, '.settings-device-access__path', folders.picked);
          const access = await invoke(main, 'get_device_access');
          assert.deepEqual(access.value.grantedFolders, [folders.granted, folders.picked]);
          const after = join(context.outputDir, 'device-access-added.png');
          await main.screenshot({ path: after });
          console.log(`    screenshot: ${after}`);
        },
      ],
      [
        'a granted folder replaced by another grants nothing until the user grants it again',
        async ({ app }) => {
          const main = await app.page(WINDOW_URLS.main);
          // Another folder takes the picked one's place (an archive unpacked over it, a restore).
          renameSync(folders.picked, `${folders.picked}-before`);
          mkdirSync(folders.picked);
          writeFileSync(join(folders.picked, 'note.txt'), 'the folder now there\n');
          const readNote = () =>
            invoke(main, 'device_fs_read', {
              args: { path: join(folders.picked, 'note.txt') },
              grantedRoots: [],
            });
          const refused = await readNote();
          assert.equal(refused.ok, false);
          assert.equal(refused.value.code, 'permission_required', JSON.stringify(refused.value));
          const access = await invoke(main, 'get_device_access');
          assert.deepEqual(access.value.suspendedFolders, [folders.picked]);

          // The sheet reads the grants when it opens.
          await click(main, '.settings-tab', /^General$/);
          await click(main, '.settings-tab', /^Integrations$/);
          await waitForElement(main, '.settings-device-access__suspended', /until you grant it again/);
          await main.evaluate(() =>
            document.querySelector('.settings-device-access__suspended').scrollIntoView(),
          );
          const shot = join(context.outputDir, 'device-access-suspended.png');
          await main.screenshot({ path: shot });
          console.log(`    screenshot: ${shot}`);

          await click(main, '.settings-device-access__folders button', /^Grant again…$/);
          await pickInFolderDialog(context, folders.picked);
          await poll(WAIT_MS, 'the suspended note gone', async () =>
            (await main.evaluate(
              () => document.querySelector('.settings-device-access__suspended') === null,
            ))
              ? true
              : undefined,
          );
          const read = await readNote();
          assert.equal(read.ok, true, JSON.stringify(read.value));
          assert.equal(read.value.content, 'the folder now there\n');
          const again = await invoke(main, 'get_device_access');
          assert.deepEqual(again.value.suspendedFolders, []);
          assert.deepEqual(again.value.grantedFolders, [folders.granted, folders.picked]);
        },
      ],
    ],
  );
}
