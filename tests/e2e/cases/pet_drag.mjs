// The user drags the pet with the mouse: the pet window moves with the pointer, its place is
// kept in the settings, the release asks for no Ask while a double click still does, and a scale
// change made during the drag waits for its end. Once under a window manager, which moves the
// window itself and holds the pointer meanwhile, and once without one, where the application
// moves it.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { captureEvents, invoke } from '../lib/bridge.mjs';
import { group } from '../lib/runner.mjs';
import { CONFIG_FOLDER, seedLocalPet } from '../lib/settings.mjs';
import { poll } from '../lib/wait.mjs';
import { startWindowManager } from '../lib/window_manager.mjs';
import { click, moveTo, visibleWindowsTitled, xdotool } from '../lib/x11.mjs';

export const WAIT_MS = 15000;
const PET_TITLE = '^Corvelle Pet$';
export const ASK_REQUESTED = 'ask://shortcut-requested';
// The plain layout at scale 1 and at 1.25: the stage sits under an 88-point band.
const BAND = 88;
const SIZE_AT_1 = { width: 292, height: 380 };
const SIZE_AT_1_25 = { width: 365, height: 453 };
// Where the pointer goes from its press, in steps, as a hand would.
const TRAVEL = { x: -200, y: -100 };
const STEPS = 10;

// The pet window as the X server has it now (the snapshot cover above it has another title).
export async function petWindow(display) {
  const windows = await visibleWindowsTitled(display, PET_TITLE);
  assert.equal(windows.length, 1, `one pet window: ${JSON.stringify(windows)}`);
  return windows[0];
}

// Two clicks in quick succession: the pet asks for Ask on a double click only.
export async function doubleClick(display, { x, y }) {
  await xdotool(display, ['mousemove', String(x), String(y), 'click', '--repeat', '2', '--delay', '120', '1']);
}

// A point on the drawn pet, in the lower half of its stage.
export function onStage(pet) {
  return { x: pet.x + Math.floor(pet.width / 2), y: pet.y + BAND + Math.floor(pet.width * 0.7) };
}

function savedPosition(env) {
  const path = join(env.XDG_CONFIG_HOME, CONFIG_FOLDER, 'settings.json');
  return JSON.parse(readFileSync(path, 'utf8')).petPosition ?? null;
}

export function asksSeen(events) {
  return events.named(ASK_REQUESTED).length;
}

// The pet window once it has stopped moving: two reads in a row agree.
export async function settledPetWindow(display) {
  let last;
  return poll(WAIT_MS, 'the pet window to settle', async () => {
    const pet = await petWindow(display);
    const same = last !== undefined && pet.x === last.x && pet.y === last.y;
    last = pet;
    return same ? pet : undefined;
  });
}

// Presses the pet and moves the pointer past the drag distance, then on by a pixel at a time
// until the window follows it: from then on the pointer carries the window.
export async function pressAndTakeHold(display, pet) {
  const from = onStage(pet);
  await xdotool(display, ['mousemove', String(from.x), String(from.y), 'mousedown', '1']);
  let pointer = { x: from.x - 12, y: from.y };
  await moveTo(display, pointer);
  try {
    await poll(WAIT_MS, 'the pet window to follow the pointer', async () => {
      pointer = { x: pointer.x - 1, y: pointer.y };
      await moveTo(display, pointer);
      return (await petWindow(display)).x !== pet.x ? true : undefined;
    });
  } catch (error) {
    // A button left down would hold every later press on the display.
    await xdotool(display, ['mouseup', '1']);
    throw error;
  }
  return pointer;
}

export async function moveInSteps(display, from, by) {
  for (let step = 1; step <= STEPS; step += 1) {
    await moveTo(display, {
      x: Math.round(from.x + (by.x * step) / STEPS),
      y: Math.round(from.y + (by.y * step) / STEPS),
    });
  }
  return { x: from.x + by.x, y: from.y + by.y };
}

// The pet on the desktop, with or without a window manager, once its page sees presses.
export async function setUpPet(context, name, withWindowManager) {
  const stopWindowManager = withWindowManager ? await startWindowManager(context.display) : null;
  try {
    const app = await launchApp({ ...context, name, beforeStart: seedLocalPet });
    try {
      const main = await app.page(WINDOW_URLS.main);
      const petPage = await app.page(WINDOW_URLS.pet);
      const events = await captureEvents(main);
      // The pet takes the pointer once its page has drawn: a middle click, which the pet does
      // not answer, shows when the page sees presses.
      await petPage.evaluate(() => {
        window.__e2ePresses = 0;
        document.addEventListener('pointerdown', () => (window.__e2ePresses += 1), true);
      });
      const pet = await poll(WAIT_MS, 'the pet window', () => petWindow(context.display));
      await poll(WAIT_MS, 'the pet page to see presses', async () => {
        await click(context.display, onStage(pet), 2);
        return (await petPage.evaluate(() => window.__e2ePresses)) > 0 ? true : undefined;
      });
      return {
        value: { ...context, app, main, petPage, events },
        release: async () => {
          await app.close();
          await stopWindowManager?.();
        },
      };
    } catch (error) {
      await app.close();
      throw error;
    }
  } catch (error) {
    await stopWindowManager?.();
    throw error;
  }
}

// A drag of about 200 pixels across: the window moves with the pointer, the release stores the
// stage's new place and asks for no Ask; a double click afterwards still asks once.
async function dragAcross({ app, display, events }) {
  const before = await petWindow(display);
  const asks = asksSeen(events);
  const held = await pressAndTakeHold(display, before);
  await moveInSteps(display, held, TRAVEL);
  const moved = await settledPetWindow(display);
  await xdotool(display, ['mouseup', '1']);

  const travelled = { x: moved.x - before.x, y: moved.y - before.y };
  assert.ok(
    Math.abs(travelled.x - TRAVEL.x) <= 20 && Math.abs(travelled.y - TRAVEL.y) <= 20,
    `moved by ${JSON.stringify(travelled)}`,
  );
  const stage = { x: moved.x, y: moved.y + BAND };
  await poll(WAIT_MS, `petPosition ${JSON.stringify(stage)} in the settings`, () => {
    const saved = savedPosition(app.env);
    return saved?.x === stage.x && saved?.y === stage.y ? true : undefined;
  });
  const after = await settledPetWindow(display);
  assert.deepEqual([after.x, after.y], [moved.x, moved.y], 'the pet stays where it was left');

  // Events from the pet arrive in order: an Ask asked for by the release comes before the
  // double click's own.
  await doubleClick(display, onStage(after));
  await poll(WAIT_MS, 'Ask asked for by a double click', () =>
    asksSeen(events) > asks ? true : undefined,
  );
  assert.equal(asksSeen(events), asks + 1, 'the drag asked for no Ask');
}

function cases() {
  return [
    [
      'a single click on the pet asks for nothing; a double click asks for Ask',
      async ({ display, events }) => {
        const asks = asksSeen(events);
        const at = onStage(await petWindow(display));
        await click(display, at, 1);
        // Longer than the double click's interval: the click stays alone.
        await new Promise((resolve) => setTimeout(resolve, 1000));
        assert.equal(asksSeen(events), asks, 'a single click asked for Ask');
        await doubleClick(display, at);
        await poll(WAIT_MS, 'Ask asked for', () => (asksSeen(events) > asks ? true : undefined));
        const [request] = events.named(ASK_REQUESTED).slice(asks);
        assert.deepEqual(JSON.parse(request.payloadJson), { method: 'Click pet' });
      },
    ],
    ['dragging the pet moves it and keeps its place; the release asks for no Ask', dragAcross],
    [
      'a scale change during the drag resizes the pet once, when the drag ends',
      async ({ app, display, main, petPage }) => {
        const before = await petWindow(display);
        assert.deepEqual([before.width, before.height], [SIZE_AT_1.width, SIZE_AT_1.height]);
        await petPage.evaluate(() => {
          window.__e2eSizes = [];
          window.addEventListener('resize', () =>
            window.__e2eSizes.push(`${window.innerWidth}x${window.innerHeight}`),
          );
        });
        const held = await pressAndTakeHold(display, before);
        const halfway = await moveInSteps(display, held, { x: TRAVEL.x / 2, y: TRAVEL.y / 2 });

        const scaled = await invoke(main, 'set_pet_scale', { scale: 1.25 });
        assert.equal(scaled.ok, true, JSON.stringify(scaled.value));
        assert.equal(scaled.value.settings.petScale, 1.25);
        // The native side decided before it answered: the resize waits for the drag.
        const size = await invoke(petPage, 'plugin:window|inner_size');
        assert.deepEqual(size.value, SIZE_AT_1, 'not resized during the drag');
        await moveInSteps(display, halfway, { x: TRAVEL.x / 2, y: TRAVEL.y / 2 });
        const during = await settledPetWindow(display);
        assert.deepEqual([during.width, during.height], [SIZE_AT_1.width, SIZE_AT_1.height]);
        assert.deepEqual(await petPage.evaluate(() => window.__e2eSizes), []);

        await xdotool(display, ['mouseup', '1']);
        const resized = await poll(WAIT_MS, 'the pet resized', async () => {
          const pet = await petWindow(display);
          return pet.width === SIZE_AT_1_25.width ? pet : undefined;
        });
        assert.equal(resized.height, SIZE_AT_1_25.height);
        await poll(WAIT_MS, 'the page at its new size', async () =>
          (await petPage.evaluate(() => window.__e2eSizes.length)) > 0 ? true : undefined,
        );
        assert.deepEqual(await petPage.evaluate(() => window.__e2eSizes), [
          `${SIZE_AT_1_25.width}x${SIZE_AT_1_25.height}`,
        ]);
        // The resize kept the stage's centre where the drag left it, and stored that place.
        const stage = { x: resized.x, y: resized.y + BAND };
        await poll(WAIT_MS, `petPosition ${JSON.stringify(stage)} in the settings`, () => {
          const saved = savedPosition(app.env);
          return saved?.x === stage.x && saved?.y === stage.y ? true : undefined;
        });
        const centre = (pet, side) => ({ x: pet.x + side / 2, y: pet.y + BAND + side / 2 });
        const was = centre(during, 292);
        const now = centre(resized, 365);
        assert.ok(
          Math.abs(was.x - now.x) <= 1 && Math.abs(was.y - now.y) <= 1,
          `the stage's centre ${JSON.stringify(now)} where the drag left it ${JSON.stringify(was)}`,
        );
      },
    ],
  ];
}

// Without a window manager the application moves the window itself, and the page sees the
// release: the gesture, not the engine's click, decides that it asks for no Ask.
export function petDragWithoutWindowManager(context) {
  return group(
    'pet drag without a window manager',
    () => setUpPet(context, 'pet-drag-plain', false),
    cases(),
  );
}

export function petDragUnderWindowManager(context) {
  return group(
    'pet drag under a window manager',
    () => setUpPet(context, 'pet-drag-managed', true),
    cases(),
  );
}
