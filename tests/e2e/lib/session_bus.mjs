// A message bus of the case's own for the application's session and system buses: no login
// manager answers on it, so the desktop's screen saver is what reports locks, and the case
// plays that screen saver.

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { start, stop } from './processes.mjs';
import { within } from './wait.mjs';

const run = promisify(execFile);
const START_TIMEOUT_MS = 10000;

export async function startSessionBus() {
  const daemon = start('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const address = await within(
    START_TIMEOUT_MS,
    'the session bus to print its address',
    new Promise((resolve, reject) => {
      let text = '';
      daemon.child.stdout.on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) resolve(text.split('\n')[0].trim());
      });
      daemon.exited.then(() => reject(new Error('dbus-daemon ended before printing its address')));
    }),
  );
  return {
    address,
    // The application's environment: both of its buses are this one.
    env: { DBUS_SESSION_BUS_ADDRESS: address, DBUS_SYSTEM_BUS_ADDRESS: address },
    // The freedesktop screen saver turned on (the session locked) or off.
    screenSaverActive: (active) =>
      run('dbus-send', [
        `--bus=${address}`,
        '--type=signal',
        '/org/freedesktop/ScreenSaver',
        'org.freedesktop.ScreenSaver.ActiveChanged',
        `boolean:${active}`,
      ]),
    stop: () => stop(daemon),
  };
}
