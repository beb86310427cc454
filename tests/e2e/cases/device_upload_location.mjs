// The assistant's upload, location and geocoding tools over the local relay, in the real
// application: the settings switch for the location tool is off at first and kept as the user
// sets it; a granted file reaches the local file store and its download link returns the same
// bytes; "location.get" is refused with the switch off and, with it on, answers unavailable (no
// location service runs on this machine); a place name is looked up at the local geocoder.

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { WINDOW_URLS } from '../lib/app.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { invoke } from '../lib/bridge.mjs';
import { click, focus, waitForElement } from '../lib/page_elements.mjs';
import { grantDeviceFolders, seedLocalPet } from '../lib/settings.mjs';
import { group } from '../lib/runner.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { call, onlineDevice } from './device_socket.mjs';

const SWITCH = '#device-access-location-switch';

function sha256(bytes) {
  return createHash('sha256').update(bytes).digest('hex');
}

async function locationSwitch(main) {
  await waitForElement(main, SWITCH);
  return main.evaluate((selector) => document.querySelector(selector).getAttribute('aria-checked'), SWITCH);
}

async function flipLocationSwitch(main, expected) {
  await click(main, SWITCH);
  await main.waitForFunction(
    ({ selector, expected }) => document.querySelector(selector)?.getAttribute('aria-checked') === expected,
    { selector: SWITCH, expected },
    { timeout: 10000 },
  );
}

export function deviceUploadLocation(context) {
  const root = realpathSync(mkdtempSync(join(tmpdir(), 'zorlan-e2e-upload-')));
  const granted = join(root, 'granted');
  mkdirSync(granted, { recursive: true });
  // Bytes of every value, so nothing on the way may treat them as text.
  const bytes = Buffer.from(Array.from({ length: 300000 }, (_, i) => (i * 7919) % 256));
  writeFileSync(join(granted, 'résumé (final).pdf'), bytes);
  return group(
    'device upload and location: the local relay, file store and geocoder',
    async () => {
      const services = await launchWithLocalServices(context, 'device-upload', {
        beforeStart: (env) => {
          seedLocalPet(env);
          grantDeviceFolders(env, [granted]);
        },
      });
      const main = await services.app.page(WINDOW_URLS.main);
      await click(main, 'button', /^General settings$/);
      return {
        value: { ...services, main, relay: services.backend.deviceRelay },
        release: async () => {
          await services.stop();
          rmSync(root, { recursive: true, force: true });
        },
      };
    },
    [
      [
        'the settings switch for the assistant\'s location starts off and is kept as the user sets it',
        async ({ main }) => {
          await click(main, '.settings-tab', /^Integrations$/);
          assert.equal(await locationSwitch(main), 'false');
          await flipLocationSwitch(main, 'true');
          const shot = join(context.outputDir, 'device-location-switch-on.png');
          await main.screenshot({ path: shot });
          console.log(`    screenshot: ${shot}`);
          const stored = await invoke(main, 'get_device_access', {});
          assert.equal(stored.value.locationToolEnabled, true);
          // Keyboard: the switch is a button, Space turns it back off.
          await focus(main, SWITCH);
          await main.keyboard.press('Space');
          await main.waitForFunction(
            (selector) => document.querySelector(selector)?.getAttribute('aria-checked') === 'false',
            SWITCH,
            { timeout: 10000 },
          );
          assert.equal((await invoke(main, 'get_device_access', {})).value.locationToolEnabled, false);
          await click(main, '.settings-tab', /^General$/);
        },
      ],
      [
        'fs.upload puts a granted file in the user\'s area and its link returns the same bytes',
        async (state) => {
          const { main, browser, relay, backend } = state;
          await signInWithGoogle(main, browser, '.settings-account');
          const device = await onlineDevice(relay);
          state.device = device;
          const { result } = await call(relay, device, 'fs.upload', {
            path: join(granted, 'résumé (final).pdf'),
          });
          assert.equal(result.success, true, JSON.stringify(result));
          const answer = result.data;
          assert.equal(answer.path, join(granted, 'résumé (final).pdf'));
          assert.match(answer.objectPath, new RegExp(`^users/${device.uid}/agent-inbox/\\d+-résumé _final_\\.pdf$`));
          assert.equal(answer.size, bytes.length);
          assert.equal(answer.sha256, sha256(bytes));
          assert.equal(answer.contentType, 'application/pdf');
          assert.ok(answer.downloadUrl.startsWith(`${backend.url}/v0/b/`), answer.downloadUrl);

          const [upload] = (await backend.fileStoreUploads()).slice(-1);
          assert.equal(upload.scheme, 'Firebase');
          assert.equal(upload.name, answer.objectPath);
          assert.equal(upload.sha256, sha256(bytes));

          const download = await fetch(answer.downloadUrl);
          assert.equal(download.status, 200);
          assert.equal(sha256(Buffer.from(await download.arrayBuffer())), sha256(bytes));
        },
      ],
      [
        'location.get is refused with the switch off, and answers unavailable here with it on',
        async ({ relay, device, main }) => {
          const refused = await call(relay, device, 'location.get', {});
          assert.equal(refused.result.success, false);
          assert.equal(refused.result.error.code, 'permission_required', JSON.stringify(refused.result));

          // The same command the switch sends; the main window shows the onboarding now.
          assert.equal((await invoke(main, 'set_device_location_tool_enabled', { enabled: true })).ok, true);
          // No location service runs under the test display: the desktop answers unavailable.
          const unavailable = await call(relay, device, 'location.get', {});
          assert.equal(unavailable.result.success, false);
          assert.equal(unavailable.result.error.code, 'unsupported', JSON.stringify(unavailable.result));
          assert.match(unavailable.result.error.message, /^location unavailable: /);
        },
      ],
      [
        'location.geocode looks a place up at the local geocoder',
        async ({ relay, device }) => {
          const { result } = await call(relay, device, 'location.geocode', { query: 'Paris' });
          assert.equal(result.success, true, JSON.stringify(result));
          assert.equal(result.data.provider, 'nominatim');
          assert.equal(result.data.places.length, 1);
          assert.equal(result.data.places[0].kind, 'city');
          assert.ok(result.data.places[0].name.startsWith('Paris'));
        },
      ],
    ],
  );
}
