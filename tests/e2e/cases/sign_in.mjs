// Sign-in end to end: the real application, the local back end with its stand-in provider pages
// and the identity service's emulator. The main window signs in with Google; the test plays the
// system browser on the address the opener was given (BROWSER, as xdg-open reads it), with a
// window of another program in front as the browser's, and the main window comes back to the
// front when the browser returns; the pet window then gets the session and a token from main,
// and signing out in main reaches it.

import assert from 'node:assert/strict';

import { WINDOW_URLS } from '../lib/app.mjs';
import { invoke } from '../lib/bridge.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { start, stop } from '../lib/processes.mjs';
import { group } from '../lib/runner.mjs';
import { playStandInBrowser } from '../lib/stand_in_sign_in.mjs';
import { poll, within } from '../lib/wait.mjs';
import { focusWindowTitled, stackingOrder, visibleWindowIdsTitled } from '../lib/x11.mjs';

const FLOW_TIMEOUT_MS = 30000;
const BROWSER_WINDOW_TITLE = 'e2e browser window';
const MAIN_WINDOW_TITLE = 'Corvelle';

// Another program's window, raised and focused, as the system browser's is while the user
// signs in there.
async function browserWindowInFront(display, main) {
  const window = start('xmessage', ['-title', BROWSER_WINDOW_TITLE, 'Signing in'], {
    env: { ...process.env, DISPLAY: display },
    stdio: 'ignore',
  });
  await poll(FLOW_TIMEOUT_MS, 'the browser window to take the focus', async () => {
    await focusWindowTitled(display, `^${BROWSER_WINDOW_TITLE}$`);
    return (await isFocused(main)) ? undefined : true;
  });
  return window;
}

// Whether the main window is mapped and stacked above the browser window.
async function mainAboveBrowser(display) {
  const [main] = await visibleWindowIdsTitled(display, `^${MAIN_WINDOW_TITLE}$`);
  const [browser] = await visibleWindowIdsTitled(display, `^${BROWSER_WINDOW_TITLE}$`);
  const order = await stackingOrder(display);
  return main !== undefined && order.indexOf(main) < order.indexOf(browser);
}

async function isFocused(page) {
  const answer = await invoke(page, 'plugin:window|is_focused');
  assert.equal(answer.ok, true, JSON.stringify(answer.value));
  return answer.value;
}

async function sessionOf(page) {
  return page.evaluate(() => window.__zorlanDevelopment.auth.session()?.authSession ?? null);
}

export function signIn(context) {
  return group(
    'signing in through the system browser',
    async () => {
      const { app, backend, browser, stop } = await launchWithLocalServices(context, 'sign-in');
      return { value: { app, backend, browser, display: context.display }, release: stop };
    },
    [
      [
        'the main window signs in with Google, comes forward, the pet window follows, and signs out with it',
        async ({ app, backend, browser, display }) => {
          const main = await app.page(WINDOW_URLS.main);
          const pet = await app.page(WINDOW_URLS.pet);
          await main.waitForFunction(
            () => window.__zorlanDevelopment?.auth.session()?.authReady === true,
            null,
            { timeout: FLOW_TIMEOUT_MS, polling: 100 },
          );
          assert.equal(await sessionOf(main), null, 'nobody is signed in at first');

          await main.evaluate(() => {
            window.__e2eSignIn = window.__zorlanDevelopment.auth.signIn('google');
          });
          const authorizationUrl = await poll(FLOW_TIMEOUT_MS, 'the browser to be opened', () =>
            browser.opened().find((url) => url.includes('/stand-in/google/authorize')),
          );
          const authorization = new URL(authorizationUrl);
          assert.equal(authorization.searchParams.get('code_challenge_method'), 'S256');
          assert.match(authorization.searchParams.get('redirect_uri'), /^http:\/\/127\.0\.0\.1:\d+\//);

          const browserWindow = await browserWindowInFront(display, main);
          try {
            assert.equal(await mainAboveBrowser(display), false, 'the browser is in front');
            const callback = await playStandInBrowser(authorizationUrl);
            assert.equal(callback.status, 200, callback.page.slice(0, 300));
            // The browser came back to the application: its main window is in front again. The
            // suite's display runs no window manager, and without one the server keeps the
            // keyboard focus on the newer request's window, so the stacking is what shows here
            // (main_window_qt_tests checks the focus under a window manager).
            await poll(FLOW_TIMEOUT_MS, 'the main window to come in front', async () =>
              (await mainAboveBrowser(display)) ? true : undefined,
            );
          } finally {
            await stop(browserWindow);
          }

          const outcome = await main.evaluate(() => window.__e2eSignIn);
          assert.equal(outcome.error, null, JSON.stringify(outcome));
          const signedIn = await sessionOf(main);
          assert.ok(signedIn?.uid, `main has a session: ${JSON.stringify(signedIn)}`);

          // The pet window learns the session from main and gets a fresh token through it.
          await pet.waitForFunction(
            (uid) => window.__zorlanDevelopment?.auth.session()?.authSession?.uid === uid,
            signedIn.uid,
            { timeout: FLOW_TIMEOUT_MS, polling: 100 },
          );
          const token = await pet.evaluate(() => window.__zorlanDevelopment.auth.token(true));
          assert.equal(typeof token, 'string');
          const claims = JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString());
          assert.equal(claims.user_id ?? claims.sub, signedIn.uid);

          // The back end accepts the emulator's token for that account.
          const pets = await fetch(`${backend.url}/api/pets`, {
            headers: { Authorization: `Bearer ${token}` },
          });
          assert.equal(pets.status, 200);

          const signedOut = await main.evaluate(() => window.__zorlanDevelopment.auth.signOut());
          assert.equal(signedOut.error, null);
          // Signing out reloads the pet page, which exposes its console again once it is up.
          await pet.waitForFunction(
            () => window.__zorlanDevelopment?.auth.session()?.authSession === null,
            null,
            { timeout: FLOW_TIMEOUT_MS, polling: 100 },
          );
          assert.equal(await pet.evaluate(() => window.__zorlanDevelopment.auth.token(false)), null);
        },
      ],
      [
        // Last: it ends the application.
        'quitting while a sign-in waits for the browser exits on time',
        async ({ app, browser }) => {
          const main = await app.page(WINDOW_URLS.main);
          const before = browser.opened().length;
          await main.evaluate(() => {
            window.__e2eSignIn = window.__zorlanDevelopment.auth.signIn('google');
          });
          await poll(FLOW_TIMEOUT_MS, 'the browser to be opened again', () =>
            browser.opened().length > before ? true : undefined,
          );
          await app.disconnect();
          const signalled = performance.now();
          process.kill(app.app.pid, 'SIGTERM');
          // The quit sequence takes about two seconds; a waiting sign-in must not add its 180.
          const { code } = await within(15000, 'the application to exit', app.app.exited);
          assert.equal(code, 0);
          console.log(`    exited ${((app.app.exitedAt - signalled) / 1000).toFixed(2)} s after SIGTERM`);
        },
      ],
    ],
  );
}
