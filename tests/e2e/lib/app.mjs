// Launches the application the way a user's desktop would, but fenced off: its own home, XDG
// folders, temporary folder (where the single-instance socket lives) and debugging port, so
// that runs never see each other or the machine's real user.

import { mkdtempSync, mkdirSync, openSync, closeSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

import { startCdpProxy } from './cdp_proxy.mjs';
import { hasExited, start, stop } from './processes.mjs';
import { poll, within } from './wait.mjs';

export const APP_ORIGIN = 'zorlan://localhost';
export const WINDOW_URLS = {
  main: `${APP_ORIGIN}/index.html`,
  screensaver: `${APP_ORIGIN}/index.html?screensaver`,
  pet: `${APP_ORIGIN}/index.html?pet`,
  ask: `${APP_ORIGIN}/index.html?ask`,
};
// Windows the application builds only when asked (not there at start).
export const ON_DEMAND_WINDOW_URLS = {
  report: `${APP_ORIGIN}/index.html?report`,
};

// The engine needs about a second to load a page; a loaded machine needs much more.
const STARTUP_TIMEOUT_MS = 45000;
const SECOND_LAUNCH_TIMEOUT_MS = 15000;

export async function freePort() {
  const server = createServer();
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Fresh home and XDG folders under `root`, the display, and the DevTools endpoint on `port`.
// `loadAllPages` has every window's page load at start, as the cases need to open them all.
export function isolatedEnvironment(root, display, port, { loadAllPages = true } = {}) {
  const folders = {
    HOME: join(root, 'home'),
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CACHE_HOME: join(root, 'cache'),
    XDG_STATE_HOME: join(root, 'state'),
    XDG_RUNTIME_DIR: join(root, 'runtime'),
    TMPDIR: join(root, 'tmp'),
  };
  for (const folder of Object.values(folders)) {
    mkdirSync(folder, { recursive: true, mode: 0o700 });
  }
  const env = { ...process.env, ...folders, DISPLAY: display };
  delete env.WAYLAND_DISPLAY;
  delete env.QT_QPA_PLATFORM;
  delete env.DBUS_SESSION_BUS_ADDRESS;
  env.QTWEBENGINE_REMOTE_DEBUGGING = `127.0.0.1:${port}`;
  // The application loads the Ask and screensaver pages only when their windows are first
  // shown, and nothing a test can reach shows them: the cases open every window's page.
  if (loadAllPages) {
    env.ZORLAN_LOAD_ALL_PAGES = '1';
  }
  return env;
}

function logTail(path) {
  try {
    return readFileSync(path, 'utf8').split('\n').slice(-25).join('\n');
  } catch {
    return '';
  }
}

// Connects playwright to the application `session.app` (whose log is `session.logPath`) over
// its DevTools endpoint on `port`, and gives the session disconnect() and page(url).
export async function attachDevTools(session, port) {
  const { app, logPath } = session;
  // Leaves the application running without the DevTools client attached.
  session.disconnect = async () => {
    await session.browser?.close().catch(() => {});
    await session.proxy?.close().catch(() => {});
    session.browser = undefined;
    session.proxy = undefined;
  };
  const version = await poll(STARTUP_TIMEOUT_MS, 'the DevTools endpoint', async () => {
    if (hasExited(app)) {
      const { code, signal } = await app.exited;
      throw Object.assign(new Error(`the application exited early (${code ?? signal})`), {
        fatal: true,
      });
    }
    const response = await fetch(`http://127.0.0.1:${port}/json/version`);
    return response.ok ? response.json() : undefined;
  }).catch((error) => {
    throw new Error(`${error.message}\n--- application log ---\n${logTail(logPath)}`);
  });
  session.proxy = await startCdpProxy(version.webSocketDebuggerUrl);
  session.browser = await chromium.connectOverCDP(session.proxy.url, {
    timeout: STARTUP_TIMEOUT_MS,
  });

  // The page showing `url`, once its document and bridge are ready.
  session.page = async (url, timeoutMs = STARTUP_TIMEOUT_MS) => {
    const page = await poll(timeoutMs, `a page at ${url}`, () =>
      session.browser
        .contexts()
        .flatMap((context) => context.pages())
        .find((candidate) => candidate.url() === url),
    );
    await page.waitForFunction(
      () => document.readyState === 'complete' && window.__zorlanBridge instanceof Promise,
      null,
      { timeout: timeoutMs, polling: 100 },
    );
    return page;
  };
  return session;
}

// Starts the application and connects playwright to it. Everything it starts is released by
// close(), which never throws. `loadAllPages: false` runs it as users do, with the Ask and
// screensaver pages loaded only when their windows are first shown.
export async function launchApp({
  binary,
  display,
  logDir,
  name,
  args = [],
  env: extraEnv = {},
  beforeStart = () => {},
  loadAllPages = true,
}) {
  const root = mkdtempSync(join(tmpdir(), 'zorlan-e2e-'));
  const port = await freePort();
  const env = { ...isolatedEnvironment(root, display, port, { loadAllPages }), ...extraEnv };
  beforeStart(env);
  const logPath = join(logDir, `${name}.log`);
  const log = openSync(logPath, 'w');
  const startedAtEpochMs = Date.now();
  const app = start(binary, args, { env, cwd: root, stdio: ['ignore', log, log] });
  closeSync(log);

  const session = {
    app,
    root,
    startedAtEpochMs,
    env,
    logPath,
    browser: undefined,
    proxy: undefined,
    helpers: [],
  };
  session.close = async () => {
    await session.disconnect();
    await stop(app);
    await Promise.all(session.helpers.map((helper) => stop(helper)));
    rmSync(root, { recursive: true, force: true });
  };
  try {
    await attachDevTools(session, port);
  } catch (error) {
    await session.close();
    throw error;
  }

  // Runs the same binary again in the same environment, as a user starting it twice would.
  session.launchAgain = async (againArgs = []) => {
    const again = start(binary, againArgs, { env, cwd: root, stdio: 'ignore' });
    session.helpers.push(again);
    return within(SECOND_LAUNCH_TIMEOUT_MS, 'the second launch to exit', again.exited);
  };

  return session;
}
