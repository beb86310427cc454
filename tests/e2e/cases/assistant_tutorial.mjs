// The assistant tutorial as a user meets it, against the local back end and identity service:
// a signed-in account whose pet has its six tutorial media cached gets the prelude once (the
// progress file says "shown"), starts the tutorial from its hand-off, sees the full-screen
// tutorial window while the pet and the main window step aside, summons with a double Shift,
// asks, reads the answer and the guide, sets the practice reminder and answers its card, and
// finishes with Got it (the file says "completed");
// a replayed run ended with Escape says "skipped"; the practice reminder the settings offer goes
// from the pet's prompt to the card. A screenshot of each step is kept.

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { APP_ORIGIN, WINDOW_URLS } from '../lib/app.mjs';
import { captureEvents, invoke } from '../lib/bridge.mjs';
import { onlyAccountUid } from '../lib/identity.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { click, waitForAnimationsToEnd, waitForElement } from '../lib/page_elements.mjs';
import { group } from '../lib/runner.mjs';
import { CONFIG_FOLDER, seedLocalPet } from '../lib/settings.mjs';
import { control } from './move_in.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { cardGone, clickOnCard, shownCard } from '../lib/reminder_card.mjs';
import { poll } from '../lib/wait.mjs';
import { click as clickAt, keys, onlyWindowTitled, screenshot, visibleWindowsTitled, xdotool } from '../lib/x11.mjs';

const WAIT_MS = 60000;
const TUTORIAL_URL = `${APP_ORIGIN}/index.html?assistant-tutorial`;
const TUTORIAL_TITLE = '^Assistant Tutorial$';
const MAIN_TITLE = '^Corvelle$';
const PET_TITLE = '^Corvelle Pet$';
const SERVER_ID = '5d0c9a8e-3f4b-4c1d-9e2a-7b6c5d4e3f21';
const PET_NAME = 'Kumo';
// Left Shift in the virtual display's keymap.
const SHIFT = '50';
const MEDIA = [
  { slot: '05-sit-front', kind: 'pose_image', extension: 'png' },
  { slot: '13-skill-dialog-peek-front', kind: 'pose_image', extension: 'png' },
  { slot: '14-skill-dialog-peek-down-left', kind: 'pose_image', extension: 'png' },
  { slot: '09-idle-sit-eat-bowl', kind: 'transition_video', extension: 'mp4' },
  { slot: '42-skill-dialog-peek-front-blink', kind: 'transition_video', extension: 'mp4' },
  { slot: '43-skill-dialog-peek-down-left-blink', kind: 'transition_video', extension: 'mp4' },
];

async function call(page, command, args) {
  const answer = await invoke(page, command, args);
  assert.equal(answer.ok, true, `${command}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

// The back end lists the four checked media at version 1, as it would once they were made.
function generationList(backend) {
  const at = '2026-12-01T00:00:00Z';
  const result = (entry, index) => ({
    id: `00000000-0000-4000-8000-00000000000${index}`,
    petId: SERVER_ID,
    slot: entry.slot,
    resultUrl: `${backend.url}/media/pets/${SERVER_ID}/${entry.slot}.${entry.extension}`,
    storagePath: `pets/${SERVER_ID}/${entry.slot}.${entry.extension}`,
    version: 1,
    generatedAt: at,
  });
  const poses = MEDIA.filter((entry) => entry.kind === 'pose_image');
  const videos = MEDIA.filter((entry) => entry.kind === 'transition_video');
  return {
    jobs: [],
    generatedPoses: poses.map((entry, i) => ({ ...result(entry, i + 1), poseNumber: i + 1 })),
    generatedVideos: videos.map((entry, i) => ({
      ...result(entry, i + 5),
      startPoseNumber: 0,
      endPoseNumber: 0,
    })),
    generatedHomeImages: [],
  };
}

function progressFile(env, uid) {
  const name = `${createHash('sha256').update(uid).digest('hex')}.json`;
  return join(env.XDG_DATA_HOME, CONFIG_FOLDER, 'assistant-tutorial', name);
}

function progress(env, uid) {
  const path = progressFile(env, uid);
  return existsSync(path) ? JSON.parse(readFileSync(path, 'utf8')) : null;
}

async function shot(page, outputDir, name) {
  const path = join(outputDir, `assistant-tutorial-${name}.png`);
  await page.screenshot({ path });
  console.log(`    screenshot: ${path}`);
}

async function step(tutorial) {
  return tutorial.evaluate(
    () => document.querySelector('.assistant-tutorial')?.getAttribute('data-step') ?? null,
  );
}

async function waitForStep(tutorial, wanted) {
  return poll(WAIT_MS, `the tutorial step ${wanted.join(' or ')}`, async () => {
    const now = await step(tutorial);
    return wanted.includes(now) ? now : undefined;
  });
}

async function windowShown(display, title) {
  return (await visibleWindowsTitled(display, title)).length > 0;
}

// Signs in, gives the account its pet on the back end and in the native cache, caches the
// pet's six tutorial media from the back end and lists them, then makes the pet the active one.
async function prepareAccount({ app, backend, browser, identityUrl }) {
  const main = await app.page(WINDOW_URLS.main);
  await click(main, 'button', /^General settings$/);
  await waitForElement(main, '[role="dialog"] h2', /^Settings$/);
  await signInWithGoogle(main, browser, '.settings-account');
  const uid = await poll(WAIT_MS, 'the account in the identity service', () =>
    onlyAccountUid(identityUrl).catch(() => undefined),
  );
  const pet = { serverId: SERVER_ID, name: PET_NAME, sex: 'girl', updatedAt: '2026-12-01T00:00:00Z' };
  await backend.setPets(uid, [pet]);
  await poll(WAIT_MS, "the main window's read of the account's pets", async () =>
    (await backend.received('/api/pets')).length > 0 ? true : undefined,
  );
  await control(backend, 'POST', '/__test/overrides', {
    method: 'GET',
    path: `/api/pets/${SERVER_ID}/generations`,
    status: 200,
    body: generationList(backend),
  });
  await click(main, '[role="dialog"] button', /^Close settings$/);
  await call(main, 'get_user_pet_cache', { uid });
  await call(main, 'set_user_pets', { uid, pets: [pet] });
  for (const entry of MEDIA) {
    const cached = await invoke(
      main,
      'cache_remote_pet_asset',
      {
        accountUid: uid,
        petId: SERVER_ID,
        url: `${backend.url}/media/pets/${SERVER_ID}/${entry.slot}.${entry.extension}`,
        kind: entry.kind,
        operationId: `e2e-tutorial-${entry.slot}`,
        slot: entry.slot,
        extension: entry.extension,
        version: 1,
      },
      WAIT_MS,
    );
    assert.equal(cached.ok, true, `${entry.slot}: ${JSON.stringify(cached.value)}`);
  }
  await call(main, 'reconcile_pet_asset_paths', {
    accountUid: uid,
    petId: SERVER_ID,
    observedImagePaths: [],
    observedVideoPaths: [],
  });
  const listed = await call(main, 'get_pet_cached_skill_assets', { petId: SERVER_ID });
  assert.equal(listed.generatedImagePaths.length + listed.generatedVideoPaths.length, 6, JSON.stringify(listed));
  // Ask's availability comes from the main window's gate: the prelude waits for it.
  await call(main, 'switch_active_user_pet', { serverId: SERVER_ID });
  return { main, uid };
}

// Drives the tutorial window from the summon to Got it as a user would: a double Shift, Enter,
// a click on the guide card and on the guide's Next, Enter for the practice reminder and Okay
// on its card, and Got it. Answers the steps of the reminder chapter it went through.
async function playThrough(app, display, tutorial, outputDir) {
  await waitForStep(tutorial, ['summon']);
  await shot(tutorial, outputDir, 'summon');
  await xdotool(display, ['keydown', SHIFT, 'keyup', SHIFT, 'keydown', SHIFT, 'keyup', SHIFT]);
  await waitForStep(tutorial, ['ask-typing', 'ask-input']);
  await shot(tutorial, outputDir, 'ask-typing');
  await waitForStep(tutorial, ['ask-input']);
  await shot(tutorial, outputDir, 'ask-input');
  await keys(display, 'Return');
  await waitForStep(tutorial, ['thinking', 'answer']);
  await shot(tutorial, outputDir, 'thinking');
  await tutorial.waitForFunction(
    () => document.querySelector('.assistant-tutorial')?.getAttribute('data-answer-ready') === 'true',
    null,
    { timeout: WAIT_MS, polling: 100 },
  );
  await shot(tutorial, outputDir, 'answer');
  await click(tutorial, '.assistant-tutorial__guide-card');
  await waitForStep(tutorial, ['guide']);
  await shot(tutorial, outputDir, 'guide');
  await click(tutorial, '.assistant-tutorial__guide-next');
  // The practice reminder follows when the run's account has reminders: Enter sets it, and the
  // card brings it over the tutorial at once.
  const chapter = [];
  for (;;) {
    const now = await waitForStep(tutorial, ['reminder-input', 'reminder', 'complete']);
    if (now === 'complete') {
      break;
    }
    chapter.push(now);
    if (now === 'reminder-input') {
      await shot(tutorial, outputDir, 'reminder-input');
      await keys(display, 'Return');
    } else {
      const card = await shownCard(app, display, WAIT_MS, 'Take a quick stretch!');
      await screenshot(display, join(outputDir, 'assistant-tutorial-reminder-card.png'));
      await clickOnCard(display, card, '.reminder-okay');
    }
    await poll(WAIT_MS, 'the tutorial to move on', async () => ((await step(tutorial)) !== now ? true : undefined));
  }
  await shot(tutorial, outputDir, 'complete');
  await click(tutorial, '.assistant-tutorial__got-it');
  return chapter;
}

export function assistantTutorial(context) {
  const { display, outputDir } = context;
  return group(
    'assistant tutorial',
    async () => {
      const services = await launchWithLocalServices(context, 'assistant-tutorial', {
        beforeStart: seedLocalPet,
      });
      return { value: services, release: () => services.stop() };
    },
    [
      [
        'the prelude shows once, its hand-off starts the tutorial, and Got it completes it',
        async (services) => {
          const { app } = services;
          const { main, uid } = await prepareAccount(services);

          await waitForElement(main, '[data-prelude-stage="gmail"] h2', new RegExp(PET_NAME));
          await shot(main, outputDir, 'prelude-gmail');
          await poll(WAIT_MS, 'the progress file to say shown', () =>
            progress(app.env, uid)?.status === 'shown' ? true : undefined,
          );
          await click(main, '[data-prelude-stage="gmail"] button', /^Skip for now$/);
          // The permission is whether global key events can be watched: granted under X11.
          await waitForElement(main, '[data-prelude-stage="handoff"] h2');
          await shot(main, outputDir, 'prelude-handoff');
          await click(main, '[data-prelude-stage="handoff"] button', /^Start tutorial$/);

          const tutorial = await app.page(TUTORIAL_URL);
          await waitForStep(tutorial, ['preparing', 'summon']);
          // The tutorial window covers the whole screen; the pet and the main window step aside.
          const [covering] = await poll(WAIT_MS, 'the tutorial window on screen', async () => {
            const found = await visibleWindowsTitled(display, TUTORIAL_TITLE);
            return found.length > 0 ? found : undefined;
          });
          const root = await tutorial.evaluate(() => ({
            width: window.screen.width * window.devicePixelRatio,
            height: window.screen.height * window.devicePixelRatio,
          }));
          assert.deepEqual(
            { x: covering.x, y: covering.y, width: covering.width, height: covering.height },
            { x: 0, y: 0, ...root },
          );
          await poll(WAIT_MS, 'the pet and the main window to step aside', async () =>
            !(await windowShown(display, MAIN_TITLE)) && !(await windowShown(display, PET_TITLE))
              ? true
              : undefined,
          );
          // Signed in with reminders on, the run goes through its reminder chapter.
          assert.deepEqual(await playThrough(app, display, tutorial, outputDir), ['reminder-input', 'reminder']);
          await cardGone(display, WAIT_MS);
          const run = await poll(WAIT_MS, 'the progress file to say completed', () => {
            const file = progress(app.env, uid);
            return file?.status === 'completed' ? file : undefined;
          });
          assert.match(run.runId, /^[0-9a-f-]{36}$/);
          await poll(WAIT_MS, 'the main window to come back', async () =>
            (await windowShown(display, MAIN_TITLE)) && (await windowShown(display, PET_TITLE))
              ? true
              : undefined,
          );
          await screenshot(display, join(outputDir, 'assistant-tutorial-after.png'));
        },
      ],
      [
        'a replayed tutorial ended with Escape is recorded as skipped',
        async ({ app, identityUrl }) => {
          const main = await app.page(WINDOW_URLS.main);
          const uid = await onlyAccountUid(identityUrl);
          await click(main, '.shell-header button', /^Assistant tutorial$/);
          await click(main, '[data-prelude-stage="gmail"] button', /^Skip for now$/);
          await click(main, '[data-prelude-stage="handoff"] button', /^Start tutorial$/);
          const tutorial = await app.page(TUTORIAL_URL);
          await waitForStep(tutorial, ['summon']);
          await keys(display, 'Escape');
          await poll(WAIT_MS, 'the progress file to say skipped', () =>
            progress(app.env, uid)?.status === 'skipped' ? true : undefined,
          );
          // A skip gives the desktop back as a completion does: the main window and the pet.
          await poll(WAIT_MS, 'the main window and the pet to come back after Escape', async () =>
            (await windowShown(display, MAIN_TITLE)) && (await windowShown(display, PET_TITLE))
              ? true
              : undefined,
          );
          await screenshot(display, join(outputDir, 'assistant-tutorial-after-escape.png'));
        },
      ],
      [
        'the practice reminder of the settings: Try it, Send on the pet\'s prompt, Okay on its card',
        async ({ app }) => {
          const main = await app.page(WINDOW_URLS.main);
          const mainEvents = await captureEvents(main);
          await click(main, 'button', /^General settings$/);
          // The sheet slides in and the card sits below its fold: a user scrolls down to it, and
          // a click while the sheet moves may land beside the button.
          const tryIt = await waitForElement(main, '.settings-practice button', /^Try it$/, { enabled: true });
          await waitForAnimationsToEnd(main);
          await tryIt.evaluate((node) => node.scrollIntoView({ block: 'center' }));
          await click(main, '.settings-practice button', /^Try it$/);
          // The main window steps aside for the pet, whose prompt asks to be sent.
          await poll(WAIT_MS, 'the main window to step aside', async () => {
            const refused = await main.evaluate(() => document.querySelector('.settings-practice [role="alert"]')?.textContent);
            assert.equal(refused, undefined, 'the practice began');
            return !(await windowShown(display, MAIN_TITLE)) ? true : undefined;
          }).catch(async (error) => {
            const card = await main.evaluate(() => document.querySelector('.settings-practice')?.innerText);
            const titled = await visibleWindowsTitled(display, MAIN_TITLE);
            await screenshot(display, join(outputDir, 'reminder-practice-not-begun.png'));
            throw new Error(`${error.message}; the card says ${JSON.stringify(card)}; windows ${JSON.stringify(titled)}`);
          });
          const pet = await app.page(WINDOW_URLS.pet);
          await waitForElement(pet, '.practice-prompt__send', /^Send$/);
          const petWindow = await poll(WAIT_MS, 'the pet on screen', () => onlyWindowTitled(display, PET_TITLE));
          await screenshot(display, join(outputDir, 'reminder-practice-prompt.png'));
          const send = await pet.evaluate(() => {
            const rect = document.querySelector('.practice-prompt__send').getBoundingClientRect();
            return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
          });
          await clickAt(display, { x: petWindow.x + Math.round(send.x), y: petWindow.y + Math.round(send.y) }, 1);

          const card = await shownCard(app, display, WAIT_MS, 'Take a quick stretch!');
          assert.equal(await card.page.evaluate(() => document.querySelector('.reminder-snooze')), null);
          await screenshot(display, join(outputDir, 'reminder-practice-card.png'));
          await clickOnCard(display, card, '.reminder-okay');
          await cardGone(display, WAIT_MS);
          const [completed] = await poll(WAIT_MS, 'main to hear the practice answered', async () => {
            const heard = mainEvents.named('reminder://tutorial-practice-completed');
            return heard.length > 0 ? heard : undefined;
          });
          assert.equal(completed.source, 'native');
          await poll(WAIT_MS, 'the settings to say the practice is done', async () =>
            (await main.evaluate(() => document.querySelector('.settings-practice [role="status"]')?.textContent ?? ''))
              .startsWith('Practice done')
              ? true
              : undefined,
          );
          assert.equal(await pet.evaluate(() => document.querySelector('.practice-prompt')), null);
        },
      ],
    ],
  );
}
