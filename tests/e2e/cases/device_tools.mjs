// The assistant's clipboard, battery, attribute, tag and text recognition tools in the real
// application on the virtual display: the clipboard is the X server's CLIPBOARD selection that
// other programs (xclip) share, the file tools stay inside the grant, and only the main window
// may call them (the report page may also write the clipboard).

import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { invoke } from '../lib/bridge.mjs';
import { CONFIG_FOLDER } from '../lib/settings.mjs';
import { group } from '../lib/runner.mjs';
import { poll } from '../lib/wait.mjs';

const run = promisify(execFile);
const WAIT_MS = 20000;

function onDisplay(display) {
  return { ...process.env, DISPLAY: display };
}

async function clipboardText(display) {
  const { stdout } = await run('xclip', ['-o', '-selection', 'clipboard'], {
    env: onDisplay(display),
  });
  return stdout;
}

// xclip serving `data` as `type` in the foreground, until another owner takes the clipboard or
// the test stops it.
function offer(display, type, data, owners) {
  const xclip = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', type, '-i'], {
    env: onDisplay(display),
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  owners.push(xclip);
  xclip.stdin.end(data);
}

function grant(env, folder) {
  const config = join(env.XDG_CONFIG_HOME, CONFIG_FOLDER);
  mkdirSync(config, { recursive: true });
  writeFileSync(
    join(config, 'device-access.json'),
    JSON.stringify({
      version: 1,
      grantedFolders: [folder],
      scriptsEnabled: false,
      locationToolEnabled: false,
    }),
  );
}

export function deviceTools(context) {
  const root = realpathSync(mkdtempSync(join(tmpdir(), 'zorlan-e2e-tools-')));
  const granted = join(root, 'granted');
  mkdirSync(granted, { recursive: true });
  writeFileSync(join(granted, 'note.txt'), 'tagged note\n');
  const owners = [];
  return group(
    'assistant device tools: clipboard, battery, attributes, tags and text recognition',
    async () => {
      const app = await launchApp({
        ...context,
        name: 'device-tools',
        beforeStart: (env) => grant(env, granted),
      });
      return {
        value: { app },
        release: async () => {
          for (const owner of owners) {
            owner.kill();
          }
          await app.close();
          rmSync(root, { recursive: true, force: true });
        },
      };
    },
    [
      [
        'a text written from the main window is what other programs paste',
        async ({ app }) => {
          const main = await app.page(WINDOW_URLS.main);
          const text = 'from the assistant — 日本語 ✓';
          const written = await invoke(main, 'device_clipboard_write', { args: { text } });
          assert.deepEqual(written, { ok: true, value: { chars: [...text].length } });
          assert.equal(await clipboardText(context.display), text);
        },
      ],
      [
        'what another program put on the clipboard is read back with its types',
        async ({ app }) => {
          const main = await app.page(WINDOW_URLS.main);
          offer(context.display, 'UTF8_STRING', 'pasted by xclip', owners);
          const text = await poll(WAIT_MS, 'the text from xclip', async () => {
            const read = await invoke(main, 'device_clipboard_read', { args: { maxChars: 6 } });
            return read.ok && read.value.text === 'pasted' ? read.value : undefined;
          });
          assert.equal(text.truncated, true);
          assert.equal(text.hasImage, false);
          assert.equal(text.url, null);
          assert.ok(text.types.includes('text/plain'), JSON.stringify(text.types));

          offer(context.display, 'image/png', Buffer.from('\x89PNG\r\n\x1a\n', 'binary'), owners);
          const image = await poll(WAIT_MS, 'the picture from xclip', async () => {
            const read = await invoke(main, 'device_clipboard_read', { args: {} });
            return read.ok && read.value.hasImage ? read.value : undefined;
          });
          assert.ok(image.types.includes('image/png'), JSON.stringify(image.types));
          assert.equal(image.text, null);

          const link = join(granted, 'note.txt');
          offer(context.display, 'text/uri-list', `file://${link}\r\n`, owners);
          const url = await poll(WAIT_MS, 'the URL from xclip', async () => {
            const read = await invoke(main, 'device_clipboard_read', { args: {} });
            return read.ok && read.value.url !== null ? read.value : undefined;
          });
          assert.equal(url.url, `file://${link}`);
          assert.ok(url.types.includes('text/uri-list'), JSON.stringify(url.types));
        },
      ],
      [
        'the pet window may not use the clipboard',
        async ({ app }) => {
          const pet = await app.page(WINDOW_URLS.pet);
          for (const [command, args] of [
            ['device_clipboard_read', {}],
            ['device_clipboard_write', { text: 'from the pet' }],
            ['device_battery_get', undefined],
          ]) {
            const refused = await invoke(pet, command, args === undefined ? {} : { args });
            assert.equal(refused.ok, false, command);
          }
          assert.notEqual(await clipboardText(context.display), 'from the pet');
        },
      ],
      [
        'battery, tags, attributes and text recognition answer the main window',
        async ({ app }) => {
          const main = await app.page(WINDOW_URLS.main);
          const battery = await invoke(main, 'device_battery_get');
          assert.equal(battery.ok, true, JSON.stringify(battery.value));
          assert.match(battery.value.raw, /^Now drawing from '(AC|Battery) Power'/);

          const note = join(granted, 'note.txt');
          const set = await invoke(main, 'device_fs_tags', {
            args: { path: note, set: ['red', 'work'] },
            grantedRoots: [],
          });
          assert.deepEqual(set, { ok: true, value: { path: note, tags: ['red', 'work'] } });
          const attrs = await invoke(main, 'device_fs_xattr', { args: { path: note }, grantedRoots: [] });
          assert.deepEqual(attrs, {
            ok: true,
            value: { path: note, attrs: { 'user.xdg.tags': 'red,work' } },
          });
          const outside = await invoke(main, 'device_fs_tags', {
            args: { path: join(root, 'elsewhere.txt') },
            grantedRoots: ['/'],
          });
          assert.equal(outside.ok, false);

          const picture = join(granted, 'words.png');
          await run('convert', [
            '-size', '900x140', 'xc:white', '-fill', 'black', '-pointsize', '56',
            '-annotate', '+30+90', 'Quiet harbour lights', picture,
          ]);
          const ocr = await invoke(main, 'device_fs_ocr', { args: { path: picture }, grantedRoots: [] }, 60000);
          assert.equal(ocr.ok, true, JSON.stringify(ocr.value));
          assert.equal(ocr.value.text.toLowerCase(), 'quiet harbour lights');
          assert.equal(ocr.value.lineCount, 1);
          assert.equal(ocr.value.truncated, false);
        },
      ],
    ],
  );
}
