// A virtual X display of the suite's own; Xvfb picks a free display number itself. The
// application does not start without a system tray, so the display gets a tray host too.

import { hasExited, start, stop } from './processes.mjs';
import { poll, within } from './wait.mjs';
import { visibleWindows } from './x11.mjs';

// A small panel at the top right of the display that holds tray icons.
async function startTrayHost(display) {
  const args = ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '32'];
  const env = { ...process.env, DISPLAY: display };
  const host = start('trayer', args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  host.child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  // Its panel shows once it holds the display's tray.
  await poll(15000, 'the tray host to show its panel', async () => {
    if (hasExited(host)) {
      const { code, error } = await host.exited;
      const said = stderr.trim() ? `: ${stderr.trim()}` : '';
      throw Object.assign(new Error(`trayer exited (${error ? error.message : code})${said}`), {
        fatal: true,
      });
    }
    return (await visibleWindows(display, 'trayer')).length > 0 ? true : undefined;
  }).catch(async (error) => {
    await stop(host);
    throw error;
  });
  return host;
}

// The display's one monitor, in pixels.
export const SCREEN = { width: 1600, height: 1000 };

export async function startXvfb() {
  const size = `${SCREEN.width}x${SCREEN.height}x24`;
  const args = ['-displayfd', '3', '-screen', '0', size, '-nolisten', 'tcp'];
  const server = start('Xvfb', args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let stderr = '';
  server.child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const number = await within(
    15000,
    'Xvfb to report its display number',
    new Promise((resolve, reject) => {
      let text = '';
      server.child.stdio[3].on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) {
          resolve(text.trim());
        }
      });
      server.exited.then(({ code, error }) =>
        reject(new Error(`Xvfb exited (${error ? error.message : code}): ${stderr.trim()}`)),
      );
    }),
  ).catch(async (error) => {
    await stop(server);
    throw error;
  });
  const display = `:${number}`;
  // Once seen here: trayer leaving at once on a display that had just come up. One more try
  // tells such a hiccup from a display that cannot hold a tray.
  const trayHost = await startTrayHost(display)
    .catch((error) => {
      console.log(`    the tray host failed once (${error.message}); trying again`);
      return startTrayHost(display);
    })
    .catch(async (error) => {
      await stop(server);
      throw error;
    });
  // Desktops composite their windows; without it a translucent window shows black where it
  // is transparent. -n: no shadows.
  const compositor = start('xcompmgr', ['-n'], {
    env: { ...process.env, DISPLAY: display },
    stdio: 'ignore',
  });
  return {
    display,
    stop: async () => {
      await stop(compositor);
      await stop(trayHost);
      await stop(server);
    },
  };
}
