// A new user's first start, end to end: the welcome story, the path choice, signing in through
// the system browser when the adopt path asks for it, picking and naming a companion, the
// certificate, and onboarding marked complete in the settings, so that a restart opens the home.

import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { stop } from '../lib/processes.mjs';
import { click, waitForAnimationsToEnd, waitForElement } from '../lib/page_elements.mjs';
import { group } from '../lib/runner.mjs';
import { CONFIG_FOLDER } from '../lib/settings.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { poll, within } from '../lib/wait.mjs';

// The native side exits about 2 s after it asks the pages to finish.
const QUIT_TIMEOUT_MS = 10000;
const FLOW_TIMEOUT_MS = 30000;
// Downloading and keying a companion's clip.
const KEYING_TIMEOUT_MS = 90000;
const PET_NAME = 'Pumpkin';

// The user's folders (and the browser stand-in) of a launch, for launching again on them.
const USER_ENV_KEYS = [
  'HOME',
  'XDG_CONFIG_HOME',
  'XDG_DATA_HOME',
  'XDG_CACHE_HOME',
  'XDG_RUNTIME_DIR',
  'TMPDIR',
  'BROWSER',
];

function userEnvOf(env) {
  const kept = USER_ENV_KEYS.filter((key) => key in env);
  return Object.fromEntries(kept.map((key) => [key, env[key]]));
}

function readSettings(env) {
  const path = join(env.XDG_CONFIG_HOME, CONFIG_FOLDER, 'settings.json');
  return existsSync(path) ? JSON.parse(readFileSync(path, 'utf8')) : null;
}

async function shot(page, outputDir, name) {
  const path = join(outputDir, `onboarding-${name}.png`);
  await page.screenshot({ path, timeout: FLOW_TIMEOUT_MS });
  console.log(`    screenshot: ${path}`);
}

// The browser is opened and the prompt waits; Cancel closes the listener the browser would come
// back to and brings the providers back without an error.
async function cancelABrowserSignIn(main, browser, outputDir) {
  const before = browser.opened().length;
  await click(main, '[role="dialog"] button', /^Continue with Google$/);
  const authorizationUrl = await poll(FLOW_TIMEOUT_MS, 'the browser to be opened', () =>
    browser.opened()[before],
  );
  await waitForElement(
    main,
    '[role="dialog"] [role="status"]',
    /^Your browser is open\. Finish signing in with Google there\.$/,
  );
  assert.equal(
    await main.evaluate(() =>
      [...document.querySelectorAll('[role="dialog"] button')]
        .filter((button) => button.textContent.startsWith('Continue with'))
        .every((button) => button.disabled),
    ),
    true,
    'the providers are off while waiting',
  );
  await shot(main, outputDir, '3-sign-in-waiting');

  await click(main, '[role="dialog"] button', /^Cancel$/);
  await waitForElement(main, '[role="dialog"] button', /^Continue with Google$/, { enabled: true });
  const listener = new URL(new URL(authorizationUrl).searchParams.get('redirect_uri'));
  await poll(FLOW_TIMEOUT_MS, 'the cancelled wait to close its listener', () =>
    fetch(listener).then(
      () => undefined,
      () => true,
    ),
  );
  assert.equal(await main.locator('[role="dialog"] [role="alert"]').count(), 0, 'no error');
}

async function currentPage(page) {
  return page.evaluate(
    () => document.querySelector('[data-current-page]')?.getAttribute('data-current-page') ?? null,
  );
}

// The companion the back end adds beyond the built-in ones has no picture of ours: the scene
// shows the one the catalogue names, loaded from the back end.
async function newCompanionShowsItsLivePicture(main, outputDir) {
  const hotspot = await waitForElement(main, '.adoption-scene__hotspot', /^Pip, Scottish Fold, /);
  const picture = await main.waitForFunction(
    () => {
      const image = [...document.querySelectorAll('.adoption-scene__hotspot')]
        .find((button) => button.getAttribute('aria-label').startsWith('Pip,'))
        ?.querySelector('img');
      return image?.complete && image.naturalWidth > 0
        ? { src: image.src, kind: image.dataset.picture, width: image.naturalWidth }
        : undefined;
    },
    undefined,
    { timeout: FLOW_TIMEOUT_MS, polling: 100 },
  );
  const { src, kind } = await picture.jsonValue();
  assert.equal(kind, 'live');
  assert.match(src, /^http:\/\/127\.0\.0\.1:\d+\/media\/companions\/[0-9a-f-]+\/standing\.png$/);
  const path = join(outputDir, 'onboarding-4b-new-companion.png');
  // The engine cannot capture one element alone: a clip of the page around it instead.
  const box = await hotspot.boundingBox();
  const margin = 60;
  await main.screenshot({
    path,
    timeout: FLOW_TIMEOUT_MS,
    clip: {
      x: Math.max(0, box.x - margin),
      y: Math.max(0, box.y - margin),
      width: box.width + 2 * margin,
      height: box.height + 2 * margin,
    },
  });
  console.log(`    screenshot: ${path}`);
}

// Its panel plays the preview clip the catalogue names: keyed from green screen into a local
// movie by the native side, then drawn looping over the panel.
async function newCompanionPreviewPlaysItsClip(main, outputDir) {
  await main.evaluate(() =>
    [...document.querySelectorAll('.adoption-scene__hotspot')]
      .find((button) => button.getAttribute('aria-label').startsWith('Pip,'))
      ?.focus(),
  );
  await waitForElement(main, '.companion-panel h2', /^Pip/);
  await main.waitForFunction(
    () => (document.querySelector('.companion-panel__video')?.width ?? 0) > 0,
    undefined,
    { timeout: KEYING_TIMEOUT_MS, polling: 200 },
  );
  await shot(main, outputDir, '4c-new-companion-preview');
  await main.evaluate(() => document.activeElement?.blur());
}

export function onboarding(context) {
  return group(
    'onboarding of a new user',
    async () => {
      const services = await launchWithLocalServices(context, 'onboarding');
      const { app, browser } = services;
      const state = { app, again: undefined };
      return {
        value: { state, browser },
        release: async () => {
          await state.again?.close();
          await services.stop();
        },
      };
    },
    [
      [
        'a new user adopts a companion and onboarding is complete, also after a restart',
        async ({ state, browser }) => {
          try {
            await adoptAndRestart(state, browser);
          } catch (error) {
            // The last screen seen, to tell an unbuilt step from a broken one.
            const page = state.again ?? state.app;
            const main = await page.page(WINDOW_URLS.main, 5000).catch(() => null);
            const path = join(context.outputDir, 'onboarding-failure.png');
            await main?.screenshot({ path }).catch(() => {});
            throw error;
          }
        },
      ],
    ],
  );

  async function adoptAndRestart(state, browser) {
    const { app } = state;
    const { outputDir } = context;
    const main = await app.page(WINDOW_URLS.main);

    // 1. The welcome story, then "SAY HELLO!" once the video ends or stalls.
    await waitForElement(main, '.welcome-story');
    assert.equal(
      await main.evaluate(() => document.body.dataset.appRoute),
      'settings',
      'the main window marks its route',
    );
    await waitForElement(main, 'button', /^SAY HELLO!$/, { enabled: true });
    await shot(main, outputDir, '1-welcome');
    await click(main, 'button', /^SAY HELLO!$/);

    // 2. The path choice, on the adoption page.
    await waitForElement(main, 'h1, h2', /^Who's joining you today\?$/);
    assert.equal(await currentPage(main), 'adoption');
    // The picture is taken once the slide-in has finished.
    await waitForAnimationsToEnd(main);
    await shot(main, outputDir, '2-path-choice');
    // The second card is "See who's waiting".
    assert.match(
      await main.evaluate(
        () => document.querySelector('.path-choice__card:last-of-type').textContent,
      ),
      /See who's waiting/,
    );
    await click(main, '.path-choice__card:last-of-type button', /^Continue$/);

    // 3. Adopting needs an account: the prompt. While the browser has the sign-in the prompt
    // waits, and Cancel ends that wait natively; then Google through the system browser.
    await waitForElement(main, '[role="dialog"]');
    await shot(main, outputDir, '3-sign-in');
    await cancelABrowserSignIn(main, browser, outputDir);
    await signInWithGoogle(main, browser, '[role="dialog"]');

    // 4. Signed in, the adopt path resumes at the scene.
    await waitForElement(main, 'h1', /^Ready to adopt a friend\?$/);
    const prompts = await main.locator('[role="dialog"]').count();
    assert.equal(prompts, 0, 'no prompt once signed in');
    await waitForElement(main, '.adoption-scene__hotspot');
    // The pointer left where the prompt was, so that no preview covers the picture.
    await main.mouse.move(0, 0);
    await shot(main, outputDir, '4-scene');
    await newCompanionShowsItsLivePicture(main, outputDir);
    await newCompanionPreviewPlaysItsClip(main, outputDir);

    // 5. Picking a companion by keyboard shows its panel; wanting it opens the certificate.
    await main.evaluate(() => document.querySelector('.adoption-scene__hotspot').focus());
    await main.keyboard.press('Enter');
    await waitForElement(main, 'button', /^I want (him|her)$/, { enabled: true });
    await shot(main, outputDir, '5-companion');
    await click(main, 'button', /^I want (him|her)$/);

    // 6. The certificate: a name, then "Make it Official" once the resident ID arrived.
    await waitForElement(main, 'h1', /^Adoption Certificate$/);
    const nameField = await waitForElement(main, 'input', /^Give (him|her) a name$/);
    await nameField.focus();
    await main.keyboard.type(PET_NAME);
    await waitForElement(main, 'button', /^Make it Official$/, { enabled: true });
    // The ID card frames the packaged portrait as the native analysis placed it.
    await waitForElement(main, '.id-card__portrait img[data-picture="live"][data-placed="true"]');
    await shot(main, outputDir, '6-certificate');
    await click(main, 'button', /^Make it Official$/);

    // 7. After the stamp and frame, the home lists the adopted pet as the active one.
    await waitForElement(main, 'h2', /^Your pets$/);
    assert.equal(await currentPage(main), 'home');
    const active = await waitForElement(main, '.home-pets__pet--active');
    assert.match(await active.innerText(), new RegExp(PET_NAME));
    assert.equal(
      await main.locator('main.settings-shell').getAttribute('data-locale'),
      'en',
    );
    await shot(main, outputDir, '7-home');

    // Onboarding is complete in the settings file.
    await poll(FLOW_TIMEOUT_MS, 'onboardingEligible to be false in the settings', () =>
      readSettings(app.env)?.onboardingEligible === false ? true : undefined,
    );

    // 8. Started again on the same folders, the app opens the home, not onboarding.
    // Quit as a user would, so the signed-in session the web engine keeps is written out.
    await app.disconnect();
    process.kill(app.app.pid, 'SIGTERM');
    await within(QUIT_TIMEOUT_MS, 'the application to quit', app.app.exited);
    await stop(app.app);
    state.again = await launchApp({
      ...context,
      name: 'onboarding-again',
      env: userEnvOf(app.env),
    });
    const again = await state.again.page(WINDOW_URLS.main);
    await waitForElement(again, '.home-pets__pet', new RegExp(PET_NAME));
    assert.equal(await again.locator('.welcome-story').count(), 0);
    assert.equal(await again.locator('.onboarding-flow').count(), 0);
    assert.equal(readSettings(app.env)?.onboardingEligible, false);
    await shot(again, outputDir, '8-restart-home');
  }
}
