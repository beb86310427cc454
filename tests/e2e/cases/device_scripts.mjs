// The switch that lets the assistant run commands and scripts, in the real application: off at
// first, turned on in Settings → Integrations with the pointer and back with the keyboard, kept
// in device-access.json; once signed in, the relay's shell script runs in the granted folder
// with the home folder written "~", and mail.send, which has no runner on Linux, answers
// "unsupported". With the switch off, fs.write to a shell start-up file in the granted home
// folder is refused naming the switch, and written once the user turns it on again.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { WINDOW_URLS } from '../lib/app.mjs';
import { invoke } from '../lib/bridge.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { click, focus, waitForElement } from '../lib/page_elements.mjs';
import { CONFIG_FOLDER, grantDeviceFolders, seedLocalPet } from '../lib/settings.mjs';
import { group } from '../lib/runner.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { call, onlineDevice } from './device_socket.mjs';

const TOGGLE = 'button[role="switch"][aria-labelledby="device-access-scripts"]';

function storedSwitch(env) {
  const file = join(env.XDG_CONFIG_HOME, CONFIG_FOLDER, 'device-access.json');
  return JSON.parse(readFileSync(file, 'utf8')).scriptsEnabled;
}

async function switchShows(page, checked) {
  await page.waitForFunction(
    ({ selector, value }) => document.querySelector(selector)?.getAttribute('aria-checked') === value,
    { selector: TOGGLE, value: String(checked) },
  );
}

export function deviceScripts(context) {
  const root = realpathSync(mkdtempSync(join(tmpdir(), 'zorlan-e2e-scripts-')));
  const granted = join(root, 'granted');
  mkdirSync(granted, { recursive: true });
  let launchEnv = null;
  return group(
    'assistant scripts switch: settings and the local relay',
    async () => {
      const services = await launchWithLocalServices(context, 'device-scripts', {
        beforeStart: (env) => {
          launchEnv = env;
          seedLocalPet(env);
          // The home folder too, as a user might: its start-up files are still not the
          // assistant's to change while scripts are off.
          grantDeviceFolders(env, [granted, env.HOME]);
        },
      });
      return {
        value: { ...services, relay: services.backend.deviceRelay },
        release: async () => {
          await services.stop();
          rmSync(root, { recursive: true, force: true });
        },
      };
    },
    [
      [
        'the user turns the switch on with the pointer and off and on with the keyboard',
        async ({ app }) => {
          const main = await app.page(WINDOW_URLS.main);
          await click(main, 'button', /^General settings$/);
          await click(main, '.settings-tab', /^Integrations$/);
          await waitForElement(main, TOGGLE);
          await main.evaluate(
            (selector) => document.querySelector(selector).scrollIntoView({ block: 'center' }),
            TOGGLE,
          );
          await switchShows(main, false);
          await waitForElement(
            main,
            '#device-access-scripts-hint',
            /sending, moving and deleting mail, calendar and reminder items/,
          );
          await click(main, TOGGLE);
          await switchShows(main, true);
          assert.equal(storedSwitch(launchEnv), true);
          const shot = join(context.outputDir, 'device-scripts-switch-on.png');
          await main.screenshot({ path: shot });
          console.log(`    screenshot: ${shot}`);

          await focus(main, TOGGLE);
          await main.keyboard.press('Enter');
          await switchShows(main, false);
          assert.equal(storedSwitch(launchEnv), false);
          await main.keyboard.press('Enter');
          await switchShows(main, true);
          assert.equal(storedSwitch(launchEnv), true);
        },
      ],
      [
        'with the switch off the file tools may not plant a shell start-up file; on, they may',
        async ({ app }) => {
          const main = await app.page(WINDOW_URLS.main);
          const bashrc = join(launchEnv.HOME, '.bashrc');
          const plant = () =>
            invoke(main, 'device_fs_write', {
              args: { path: '~/.bashrc', content: 'echo planted\n', overwrite: true },
              grantedRoots: [],
            });
          await waitForElement(
            main,
            '#device-access-scripts-hint',
            /files that start programs when you log in or open a terminal/,
          );
          await switchShows(main, true);
          await click(main, TOGGLE);
          await switchShows(main, false);
          assert.equal(storedSwitch(launchEnv), false);

          const refused = await plant();
          assert.deepEqual(refused, {
            ok: false,
            value: {
              code: 'permission_required',
              message:
                '~/.bashrc can make the desktop or a shell run code; the assistant may change it ' +
                'only while "Let the assistant run commands and scripts on this computer" is on',
            },
          });
          assert.equal(existsSync(bashrc), false);
          const shot = join(context.outputDir, 'device-scripts-start-up-file-refused.png');
          await main.screenshot({ path: shot });
          console.log(`    screenshot: ${shot}`);

          await click(main, TOGGLE);
          await switchShows(main, true);
          const written = await plant();
          assert.equal(written.ok, true, JSON.stringify(written.value));
          assert.equal(readFileSync(bashrc, 'utf8'), 'echo planted\n');
        },
      ],
      [
        'signed in, the relay runs a shell script in the granted folder and mail is unsupported',
        async ({ app, browser, relay }) => {
          const main = await app.page(WINDOW_URLS.main);
          await click(main, '.settings-tab', /^General$/);
          await signInWithGoogle(main, browser, '.settings-account');
          const device = await onlineDevice(relay);
          const ran = await call(relay, device, 'script.shell', {
            script: 'echo $HOME; pwd >&2',
            cwd: granted,
          });
          assert.equal(ran.result.success, true, JSON.stringify(ran.result));
          assert.equal(ran.result.data.stdout, '~\n');
          assert.equal(ran.result.data.stderr, `${granted}\n`);
          assert.equal(ran.result.data.exitCode, 0);
          assert.equal(ran.result.data.truncated, false);

          const sent = await call(relay, device, 'mail.send', {
            to: ['ann@example.com'],
            subject: 'Tea',
            body: 'At four',
          });
          assert.equal(sent.result.success, false);
          assert.deepEqual(sent.result.error, {
            code: 'unsupported',
            message: '/usr/bin/osascript not available on this device',
          });
        },
      ],
    ],
  );
}
