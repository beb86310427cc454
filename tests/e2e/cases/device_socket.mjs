// The main window's device socket against the local back end's relay, in the real application:
// signed in from the settings sheet's account card, the window goes online with the folders the
// user granted; the relay's capability calls come back with the native tools' answers, a read
// outside the grant is refused, a result the relay never acknowledged is sent again after the
// connection drops, and with the scripts switch off a shell script or mail is refused. A relay
// that skips the handshake or cannot prove itself (it lacks the build's relay key) is served
// nothing, and the window leaves it.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { WINDOW_URLS } from '../lib/app.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { click } from '../lib/page_elements.mjs';
import { grantDeviceFolders, seedLocalPet } from '../lib/settings.mjs';
import { group } from '../lib/runner.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { poll } from '../lib/wait.mjs';

const WAIT_MS = 30000;

function fixtureFolders() {
  const root = realpathSync(mkdtempSync(join(tmpdir(), 'zorlan-e2e-socket-')));
  const granted = join(root, 'granted');
  const outside = join(root, 'outside');
  mkdirSync(granted, { recursive: true });
  mkdirSync(outside, { recursive: true });
  writeFileSync(join(granted, 'plan.txt'), 'tea at four\n');
  writeFileSync(join(outside, 'secret.txt'), 'not for the assistant\n');
  return { root, granted, outside };
}

// The connection that said hello most recently, once there is one other than `previous`.
export function onlineDevice(relay, previous = null) {
  return poll(WAIT_MS, 'the main window to say hello to the relay', async () => {
    const devices = (await relay.devices()).filter(
      (device) => device.hello !== null && device.connectionId !== previous,
    );
    return devices.at(-1);
  });
}

// The results the relay received for `invocationId`, with the connection each came on.
async function resultsFor(relay, invocationId) {
  return (await relay.frames()).filter(
    ({ frame }) => frame.type === 'invocation.result' && frame.invocationId === invocationId,
  );
}

export async function call(relay, device, capabilityId, args) {
  const invocationId = `e2e-${capabilityId}-${Math.random().toString(16).slice(2)}`;
  await relay.invoke(device.connectionId, { capabilityId, args, invocationId });
  const [result] = await poll(WAIT_MS, `the result of ${capabilityId}`, async () => {
    const results = await resultsFor(relay, invocationId);
    return results.length > 0 ? results : undefined;
  });
  // The frame carries the whole result object again as its data.
  assert.equal(result.frame.success, result.frame.data.success);
  return { invocationId, result: result.frame.data };
}

// The newest connection that said hello after `after` (a connection id). The window's back-off
// grows while no relay proves itself, hence the longer wait.
function helloAfter(relay, after) {
  return poll(45000, 'a new connection to say hello', async () =>
    (await relay.devices()).find((d) => d.hello !== null && Number(d.connectionId) > after),
  );
}

// Drops every connection and waits for the window's next one.
async function reconnect(relay) {
  const devices = await relay.devices();
  const last = Math.max(0, ...devices.map((d) => Number(d.connectionId)));
  for (const d of devices) await relay.drop(d.connectionId).catch(() => {});
  return helloAfter(relay, last);
}

// With the relay answering the hello as `hello` says and calling a capability right behind it
// (as an impostor in a hurry would), no connection of the window's gets a receipt, an
// acknowledgement or a result, and the window leaves each; then the real relay is served again.
async function servedNothingWhile(relay, hello) {
  const frames = () => relay.frames();
  let strangers = [];
  try {
    await relay.behave({ hello, invokeOnHello: 'device.info' });
    const devices = await relay.devices();
    const last = Math.max(0, ...devices.map((d) => Number(d.connectionId)));
    for (const d of devices) await relay.drop(d.connectionId).catch(() => {});
    // Connections that said hello since (they may be gone again before a poll sees them).
    strangers = await poll(45000, 'the window to say hello again', async () => {
      const ids = new Set(
        (await frames())
          .filter(({ connectionId, frame }) => Number(connectionId) > last && frame.type === 'device.hello')
          .map(({ connectionId }) => connectionId),
      );
      return ids.size > 0 ? [...ids] : undefined;
    });
    // One that stays silent is left after its 30 s for the hello.
    await poll(45000, `the window to leave the ${hello} relay`, async () => {
      const open = new Set((await relay.devices()).map((d) => d.connectionId));
      return strangers.some((id) => open.has(id)) ? undefined : true;
    });
    const answered = (await frames()).filter(
      ({ connectionId, frame }) =>
        strangers.includes(connectionId) &&
        ['client.received', 'invocation.ack', 'invocation.result'].includes(frame.type),
    );
    assert.deepEqual(answered, [], `${hello}: ${JSON.stringify(answered)}`);
    console.log(`    ${hello}: ${strangers.length} connection(s) left without an answer`);
  } finally {
    await relay.behave({ hello: 'proved', invokeOnHello: null });
  }
  const next = await reconnect(relay);
  const info = await call(relay, next, 'device.info', {});
  assert.equal(info.result.success, true, JSON.stringify(info.result));
}

export function deviceSocket(context) {
  const folders = fixtureFolders();
  return group(
    'device socket: the main window and the local relay',
    async () => {
      const services = await launchWithLocalServices(context, 'device-socket', {
        beforeStart: (env) => {
          seedLocalPet(env);
          grantDeviceFolders(env, [folders.granted]);
        },
      });
      return {
        value: { ...services, relay: services.backend.deviceRelay },
        release: async () => {
          await services.stop();
          rmSync(folders.root, { recursive: true, force: true });
        },
      };
    },
    [
      [
        'after sign-in from the account card the main window goes online with the granted folder',
        async ({ app, browser, relay }) => {
          const main = await app.page(WINDOW_URLS.main);
          const socketLog = [];
          main.on('console', (message) => {
            if (message.text().includes('device-socket')) socketLog.push(message.text());
          });
          // Nobody is signed in yet: the socket waits for a token and opens nothing.
          assert.deepEqual(await relay.devices(), []);
          await click(main, 'button', /^General settings$/);
          await signInWithGoogle(main, browser, '.settings-account');
          const device = await onlineDevice(relay).catch((error) => {
            throw new Error(`${error.message}; the socket's log: ${socketLog.join(' | ')}`);
          });
          assert.match(device.uid, /\S/);
          assert.equal(device.hello.protocol, 'canonical-v1');
          assert.equal(device.hello.platform, 'linux');
          assert.equal(device.hello.usageNotifications, true);
          assert.match(device.hello.deviceId, /^d_[0-9a-f]{32}$/);
          assert.deepEqual(device.hello.grantedRoots, [folders.granted]);
          const shot = join(context.outputDir, 'device-socket-signed-in.png');
          await main.screenshot({ path: shot });
          console.log(`    screenshot: ${shot}`);
        },
      ],
      [
        'fs.list, fs.read and device.info come back; a read outside the grant is refused',
        async ({ relay }) => {
          const device = await onlineDevice(relay);
          const listed = await call(relay, device, 'fs.list', { path: folders.granted });
          assert.equal(listed.result.success, true, JSON.stringify(listed.result));
          assert.deepEqual(
            listed.result.data.entries.map((entry) => entry.name),
            ['plan.txt'],
          );
          const read = await call(relay, device, 'fs.read', { path: join(folders.granted, 'plan.txt') });
          assert.deepEqual(read.result, {
            success: true,
            data: { content: 'tea at four\n', size: 12, truncated: false, lines: 2 },
          });
          const refused = await call(relay, device, 'fs.read', {
            path: join(folders.outside, 'secret.txt'),
          });
          assert.equal(refused.result.success, false);
          assert.equal(refused.result.error.code, 'permission_required');
          const info = await call(relay, device, 'device.info', {});
          assert.deepEqual(info.result.data.grantedRoots, [folders.granted]);
          assert.equal(info.result.data.platform, 'linux');
          const badArgs = await call(relay, device, 'fs.list', { path: folders.granted, maxEntries: 6000 });
          assert.equal(badArgs.result.error.code, 'invalid_args');
        },
      ],
      [
        'while the scripts switch is off, a shell script and mail.send are refused',
        async ({ relay }) => {
          const device = await onlineDevice(relay);
          for (const [capability, args] of [
            ['script.shell', { script: 'echo $HOME', cwd: folders.granted }],
            ['mail.send', { to: ['ann@example.com'], subject: 'Tea', body: 'At four' }],
          ]) {
            const { result } = await call(relay, device, capability, args);
            assert.equal(result.success, false, capability);
            assert.deepEqual(
              result.error,
              { code: 'capability_not_allowed', message: 'script execution is disabled in settings' },
              capability,
            );
          }
        },
      ],
      [
        'a result the relay never acknowledged is sent again on the next connection',
        async ({ relay }) => {
          const device = await onlineDevice(relay);
          await relay.behave({ acknowledgeResults: false });
          try {
            const { invocationId } = await call(relay, device, 'fs.read', {
              path: join(folders.granted, 'plan.txt'),
            });
            await relay.drop(device.connectionId);
            const next = await onlineDevice(relay, device.connectionId);
            const results = await poll(WAIT_MS, 'the kept result to be sent again', async () => {
              const all = await resultsFor(relay, invocationId);
              return all.some(({ connectionId }) => connectionId === next.connectionId)
                ? all
                : undefined;
            });
            const [first, again] = results;
            assert.notEqual(again.frame.id, first.frame.id);
            assert.deepEqual(again.frame.data, first.frame.data);
          } finally {
            await relay.behave({ acknowledgeResults: true });
          }
        },
      ],
      [
        'a relay that answers the hello without the relay\'s proof, or with a wrong one, is served nothing',
        async ({ relay }) => {
          for (const hello of ['unproved', 'wrong-proof']) {
            await servedNothingWhile(relay, hello);
          }
        },
      ],
      [
        'a relay that skips the handshake is served nothing and left after 30 s',
        async ({ relay }) => {
          await servedNothingWhile(relay, 'silent');
        },
      ],
    ],
  );
}
