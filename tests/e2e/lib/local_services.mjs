// The application with the services it signs in against: the identity service's emulator, the
// local back end wired to it, and a stand-in system browser.

import { launchApp } from './app.mjs';
import { startBackend } from './backend.mjs';
import { fakeBrowser } from './fake_browser.mjs';
import { EMULATOR_PROJECT, startIdentityEmulator } from './identity.mjs';

// Resolves to {app, backend, browser, identityUrl, stop}; stop() ends all of it and never
// throws. On a failure to start, whatever had started is stopped again. `beforeStart` prepares
// the application's folders too (a seeded pet, say); `prepareBackend` gets the back end ready
// before the application first asks it anything.
export async function launchWithLocalServices(
  context,
  name,
  { beforeStart, prepareBackend, loadAllPages = true } = {},
) {
  const emulator = await startIdentityEmulator({ logDir: context.logDir });
  const browser = fakeBrowser();
  let backend;
  let app;
  try {
    backend = await startBackend({
      logDir: context.logDir,
      name: `backend-${name}`,
      authEmulator: { url: emulator.url, project: EMULATOR_PROJECT },
    });
    await prepareBackend?.(backend);
    app = await launchApp({
      ...context,
      name,
      env: browser.env,
      loadAllPages,
      beforeStart: (env) => {
        browser.beforeStart(env);
        beforeStart?.(env);
      },
    });
  } catch (error) {
    await backend?.stop();
    await emulator.stop();
    browser.remove();
    throw error;
  }
  return {
    app,
    backend,
    browser,
    identityUrl: emulator.url,
    stop: async () => {
      await app.close();
      await backend.stop();
      await emulator.stop();
      browser.remove();
    },
  };
}
