// The assistant's upload, location and geocoding tools over the local relay, in the real
// application: a granted file reaches the local file store and its download link returns the
// same bytes; "location.get" is refused until the user turns on the settings switch, and then,
// without a location service on this machine, answers unavailable; a place name is looked up at
// the local geocoder stand-in.

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { WINDOW_URLS } from '../lib/app.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { click, waitForElement } from '../lib/page_elements.mjs';
import { grantDeviceFolders, seedLocalPet } from '../lib/settings.mjs';
import { group } from '../lib/runner.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { call, onlineDevice } from './device_socket.mjs';

const LOCATION_SWITCH = "Let the assistant see this computer's approximate location";

function sha256(bytes) {
  return createHash('sha256').update(bytes).digest('hex');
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
      await signInWithGoogle(main, services.browser, '.settings-account');
      const device = await onlineDevice(services.backend.deviceRelay);
      return {
        value: { ...services, main, device, relay: services.backend.deviceRelay },
        release: async () => {
          await services.stop();
          rmSync(root, { recursive: true, force: true });
        },
      };
    },
    [
      [
        'fs.upload puts a granted file in the user\'s area and its link returns the same bytes',
        async ({ relay, device, backend }) => {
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
        'location.get is refused until the user turns on the switch, then answers unavailable here',
        async ({ relay, device, main }) => {
          const refused = await call(relay, device, 'location.get', {});
          assert.equal(refused.result.success, false);
          assert.equal(refused.result.error.code, 'permission_required', JSON.stringify(refused.result));

          await click(main, '.settings-tab', /^Integrations$/);
          const toggle = await waitForElement(main, '[role="switch"]#device-access-location-switch');
          assert.equal(await toggle.getAttribute('aria-checked'), 'false');
          await click(main, '[role="switch"]#device-access-location-switch');
          await main.waitForFunction(
            () => document.querySelector('#device-access-location-switch')?.getAttribute('aria-checked') === 'true',
            null,
            { timeout: 10000 },
          );
          const shot = join(context.outputDir, 'device-location-switch-on.png');
          await main.screenshot({ path: shot });
          console.log(`    screenshot: ${shot}`);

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
