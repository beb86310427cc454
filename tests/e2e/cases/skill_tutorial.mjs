// A skill tutorial handed from the main window to the pet: a button in the main page presents
// it, the pet window moves with its stage on the button and grows to the tutorial layout, the
// pet page hears "skills://tutorial" with the answer's own bytes, acknowledges it, the main page
// finishes the hand-off (the main window hides), and the pet page's close brings the compact
// layout back. Xvfb has one screen, so the monitor choice is left to the unit tests.

import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { captureEvents, invoke } from '../lib/bridge.mjs';
import { click } from '../lib/page_elements.mjs';
import { group } from '../lib/runner.mjs';
import { CONFIG_FOLDER, seedLocalPet } from '../lib/settings.mjs';
import { poll } from '../lib/wait.mjs';
import { screenshot, visibleWindowsTitled } from '../lib/x11.mjs';

export const WAIT_MS = 15000;
export const PET_TITLE = '^Corvelle Pet$';
export const MAIN_TITLE = '^Corvelle$';
const UID = 'e2e-tutorial-uid';
export const SERVER_ID = 'e2e-tutorial-pet';
const CORRELATION_ID = 'e2e-tutorial-1';
// At this scale the stage is 87.6 points: the compact window is 176 high, the tutorial one 214,
// with the stage 126 px below its top and 102 px in from its left.
const PET_SCALE = 0.3;
export const COMPACT_HEIGHT = 176;
export const TUTORIAL = { width: 292, height: 214, stageLeft: 102, stageTop: 126, halfStage: 44 };

export function seedSmallPet(env) {
  seedLocalPet(env);
  const path = join(env.XDG_CONFIG_HOME, CONFIG_FOLDER, 'settings.json');
  const settings = JSON.parse(readFileSync(path, 'utf8'));
  writeFileSync(path, JSON.stringify({ ...settings, petScale: PET_SCALE }));
}

export async function onlyWindow(display, title) {
  const windows = await visibleWindowsTitled(display, title);
  assert.equal(windows.length, 1, `one window titled ${title}: ${JSON.stringify(windows)}`);
  return windows[0];
}

export async function call(page, command, args) {
  const answer = await invoke(page, command, args);
  assert.equal(answer.ok, true, `${command}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

async function shot(display, outputDir, name) {
  const path = join(outputDir, `skill-tutorial-${name}.png`);
  await screenshot(display, path);
  console.log(`    screenshot: ${path}`);
}

// A tutorial button in the main page that presents the tutorial the way the interface will:
// its anchor from its own rectangle and the page's presentation id. The raw answer is kept.
async function addTutorialButton(main, presentationId) {
  await main.evaluate(
    ({ presentationId, petId, correlationId }) => {
      const button = document.createElement('button');
      button.id = 'e2e-skill-tutorial';
      button.textContent = 'Sit tutorial';
      Object.assign(button.style, {
        position: 'fixed', left: '240px', top: '180px', width: '140px', height: '40px',
        zIndex: 2147483647,
      });
      button.addEventListener('click', async () => {
        const rect = button.getBoundingClientRect();
        const anchor = {
          clientX: rect.left + rect.width / 2,
          clientY: rect.top + rect.height / 2,
          viewportWidth: window.innerWidth,
          viewportHeight: window.innerHeight,
          mainPresentationId: presentationId,
        };
        const bridge = await window.__zorlanBridge;
        const callId = `e2e-tutorial-${Date.now()}`;
        window.__e2eTutorial = { anchor, answer: null };
        bridge.answered.connect(function onAnswer(id, ok, json) {
          if (id === callId) {
            bridge.answered.disconnect(onAnswer);
            window.__e2eTutorial.answer = { ok, json };
          }
        });
        bridge.invoke(
          callId,
          'present_skill_tutorial',
          JSON.stringify({ petId, skillId: 'sit', correlationId, anchor }),
        );
      });
      document.body.appendChild(button);
    },
    { presentationId, petId: SERVER_ID, correlationId: CORRELATION_ID },
  );
}

function clamp(value, low, high) {
  return Math.min(Math.max(value, low), Math.max(high, low));
}

// The app with an account whose active pet is the one the tutorials are for, the pet window
// compact and the main window shown: the fixture of the skill tutorial groups.
async function launchTutorialApp(context, name) {
  const { display } = context;
  const app = await launchApp({ ...context, name, beforeStart: seedSmallPet });
  try {
    const main = await app.page(WINDOW_URLS.main);
    const petPage = await app.page(WINDOW_URLS.pet);
    const petEvents = await captureEvents(petPage);
    // The main page's own start-up load of the signed-out cache may come between the two calls
    // and forget the account; the pair is made again until the list is taken.
    let refused;
    await poll(WAIT_MS, "the account's pet list taken", async () => {
      await call(main, 'get_user_pet_cache', { uid: UID });
      const set = await invoke(main, 'set_user_pets', {
        uid: UID,
        pets: [{ serverId: SERVER_ID, name: 'Kumo', updatedAt: '2026-12-01T00:00:00Z' }],
      });
      refused = set.ok ? undefined : set.value;
      return set.ok ? true : undefined;
    }).catch((error) => {
      throw new Error(`${error.message}; set_user_pets answered ${JSON.stringify(refused)}`);
    });
    await call(main, 'switch_active_user_pet', { serverId: SERVER_ID });
    await poll(WAIT_MS, 'the compact pet window', async () => {
      const pet = await onlyWindow(display, PET_TITLE);
      return pet.height === COMPACT_HEIGHT ? pet : undefined;
    });
    await onlyWindow(display, MAIN_TITLE);
    return { value: { app, main, petPage, petEvents }, release: () => app.close() };
  } catch (error) {
    await app.close();
    throw error;
  }
}

export function skillTutorial(context) {
  const { display, outputDir } = context;
  return group(
    'skill tutorial hand-over',
    () => launchTutorialApp(context, 'skill-tutorial'),
    [
      [
        'the tutorial button hands the pet over at its place in the tutorial layout',
        async ({ main, petEvents }) => {
          const presentationId = await call(main, 'get_main_window_presentation_id', {});
          await addTutorialButton(main, presentationId);
          await click(main, '#e2e-skill-tutorial', /^Sit tutorial$/);
          const { anchor, answer } = await poll(WAIT_MS, 'the answer', () =>
            main.evaluate(() => (window.__e2eTutorial?.answer ? window.__e2eTutorial : undefined)),
          );
          assert.equal(answer.ok, true, answer.json);
          await petEvents.waitFor('skills://tutorial', WAIT_MS);
          const [event] = petEvents.named('skills://tutorial');
          assert.equal(event.payloadJson, answer.json, 'the pet page gets the answer itself');
          const sent = JSON.parse(answer.json);
          assert.equal(sent.correlationId, CORRELATION_ID);
          assert.equal(sent.showHint, true);
          assert.equal(sent.sameMonitor, true);

          // The stage's centre is on the button, the window kept on the work area.
          const mainWindow = await onlyWindow(display, MAIN_TITLE);
          const area = sent.targetMonitor;
          const ax = mainWindow.x + Math.round(anchor.clientX);
          const ay = mainWindow.y + Math.round(anchor.clientY);
          const want = {
            x: clamp(ax - TUTORIAL.halfStage - TUTORIAL.stageLeft, area.position.x,
              area.position.x + area.size.width - TUTORIAL.width),
            y: clamp(ay - TUTORIAL.halfStage - TUTORIAL.stageTop, area.position.y,
              area.position.y + area.size.height - TUTORIAL.height),
          };
          const pet = await poll(WAIT_MS, 'the pet window in the tutorial layout', async () => {
            const now = await onlyWindow(display, PET_TITLE);
            return now.height === TUTORIAL.height ? now : undefined;
          });
          assert.equal(pet.width, TUTORIAL.width);
          assert.ok(Math.abs(pet.x - want.x) <= 1 && Math.abs(pet.y - want.y) <= 1,
            `pet at ${pet.x},${pet.y}, expected about ${want.x},${want.y}`);
          await shot(display, outputDir, 'presented');
        },
      ],
      [
        'the pet page acknowledges, and the main page finishes: the main window steps back',
        async ({ main, petPage }) => {
          assert.equal(
            await call(petPage, 'acknowledge_pet_skill_tutorial_presentation', {
              correlationId: CORRELATION_ID,
            }),
            true,
          );
          assert.equal(
            await call(main, 'finish_skill_tutorial_handoff', {
              correlationId: CORRELATION_ID,
              petId: SERVER_ID,
            }),
            true,
          );
          await poll(WAIT_MS, 'the main window to hide', async () =>
            (await visibleWindowsTitled(display, MAIN_TITLE)).length === 0 ? true : undefined,
          );
          assert.equal((await onlyWindow(display, PET_TITLE)).height, TUTORIAL.height);
          await shot(display, outputDir, 'finished');
        },
      ],
      [
        "the pet page's close brings the compact layout back",
        async ({ petPage }) => {
          assert.equal(
            await call(petPage, 'set_pet_skill_tutorial_open', {
              open: false,
              correlationId: CORRELATION_ID,
            }),
            true,
          );
          await poll(WAIT_MS, 'the compact pet window', async () =>
            (await onlyWindow(display, PET_TITLE)).height === COMPACT_HEIGHT ? true : undefined,
          );
          await shot(display, outputDir, 'closed');
        },
      ],
    ],
  );
}
