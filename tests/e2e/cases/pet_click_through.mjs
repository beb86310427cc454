// The pet's panel lets the desktop through, under a window manager and a compositor as users
// have them: a click beside the pet's drawn pixels but inside its panel reaches the window below
// (whose button reacts), while the pet itself still takes presses, drags and double clicks, and
// its Skills button takes clicks.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { start, stop } from '../lib/processes.mjs';
import { group } from '../lib/runner.mjs';
import { poll, within } from '../lib/wait.mjs';
import { click, screenshot, xdotool } from '../lib/x11.mjs';
import {
  asksSeen,
  doubleClick,
  moveInSteps,
  onStage,
  petWindow,
  pressAndTakeHold,
  setUpPet,
  settledPetWindow,
  WAIT_MS,
} from './pet_drag.mjs';

const run = promisify(execFile);
// xmessage ends with this status when its one button is pressed.
const PRESSED = 7;
const BELOW = 'zorlan-below';
// The main window looks at its update record every 30 seconds.
const UPDATE_OFFER_MS = 45000;

// The pet's drawn shape in the window's own pixels, as its page lays it out.
function drawnShape(petPage) {
  return petPage.evaluate(() => {
    const shape = document.querySelector('[data-pet-media] .pet-shape, video[data-pet-media]');
    const rect = shape.getBoundingClientRect();
    return { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom };
  });
}

async function xwininfo(display, args) {
  const { stdout } = await run('xwininfo', args, { env: { ...process.env, DISPLAY: display } });
  return stdout;
}

// The window's parts (each {x, y, width, height} on the screen) and the window that holds it:
// a window manager's frame, or the root.
async function partsOf(display, id) {
  const tree = await xwininfo(display, ['-tree', '-id', String(id)]);
  const parts = [
    ...tree.matchAll(/(0x[0-9a-f]+) \(has no name\): \(\)\s+(\d+)x(\d+)\S*\s+\+(-?\d+)\+(-?\d+)/g),
  ].map((m) => ({ width: Number(m[2]), height: Number(m[3]), x: Number(m[4]), y: Number(m[5]) }));
  const root = /Root window id: (0x[0-9a-f]+)/.exec(tree)[1];
  const parent = /Parent window id: (0x[0-9a-f]+)/.exec(tree)[1];
  return { parts, holder: parent === root ? String(id) : parent };
}

async function topLeftOf(display, id) {
  const info = await xwininfo(display, ['-id', String(id)]);
  return {
    x: Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]),
    y: Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1]),
  };
}

// An ordinary window below the pet whose one button lies at `target`: xmessage, whose button
// sits under its message. Answers the running program.
async function windowWithButtonAt(display, target) {
  const env = { ...process.env, DISPLAY: display };
  const below = start('xmessage', ['-name', BELOW, '-geometry', `+${target.x - 60}+${target.y - 60}`,
    '-buttons', `Press:${PRESSED}`, 'A window below the pet'], { env, stdio: 'ignore' });
  try {
    const id = await poll(WAIT_MS, 'the window below to map', async () => {
      const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--classname', BELOW], {
        env,
      }).catch(() => ({ stdout: '' }));
      return stdout.trim().split('\n').filter(Boolean)[0];
    });
    // Moves the window until the button's centre is on the target. A move names where the
    // window manager's frame goes.
    await poll(WAIT_MS, 'the button below to lie on the target', async () => {
      const { parts, holder } = await partsOf(display, id);
      // The button is the lowest of the window's parts.
      const button = parts.reduce((low, part) => (part.y > low.y ? part : low));
      const centre = { x: button.x + Math.floor(button.width / 2), y: button.y + Math.floor(button.height / 2) };
      const dx = target.x - centre.x;
      const dy = target.y - centre.y;
      if (Math.abs(dx) <= 1 && Math.abs(dy) <= 1) {
        return true;
      }
      const frame = await topLeftOf(display, holder);
      await xdotool(display, ['windowmove', id, String(frame.x + dx), String(frame.y + dy)]);
      return undefined;
    });
    return below;
  } catch (error) {
    await stop(below);
    throw error;
  }
}

function presses(petPage) {
  return petPage.evaluate(() => window.__e2ePresses);
}

export function petClickThrough(context) {
  const { display, outputDir } = context;
  let shots = 0;
  const shot = async (name) => {
    shots += 1;
    const path = join(outputDir, `pet-click-through-${shots}-${name}.png`);
    await screenshot(display, path);
    console.log(`    screenshot: ${path}`);
  };
  return group(
    'the pet lets the desktop through under a window manager',
    () => setUpPet(context, 'pet-click-through', true),
    [
      [
        'a click 20 px beside the pet but inside its panel reaches the window below',
        async ({ petPage }) => {
          const pet = await petWindow(display);
          const shape = await drawnShape(petPage);
          const target = {
            x: pet.x + Math.floor(shape.left) - 20,
            y: pet.y + Math.round((shape.top + shape.bottom) / 2),
          };
          assert.ok(target.x > pet.x && target.y > pet.y, `${JSON.stringify(target)} in the panel ${JSON.stringify(pet)}`);
          const below = await windowWithButtonAt(display, target);
          try {
            await shot('button-below-the-panel');
            const before = await presses(petPage);
            await click(display, target, 1);
            const ended = await within(WAIT_MS, 'the button below to react', below.exited);
            assert.equal(ended.code, PRESSED, 'the button below was pressed');
            assert.equal(await presses(petPage), before, 'the pet saw no press');
          } finally {
            await stop(below);
          }
        },
      ],
      [
        'the pet itself still takes a double click, which asks for Ask',
        async ({ events, petPage }) => {
          const asks = asksSeen(events);
          const before = await presses(petPage);
          await doubleClick(display, onStage(await petWindow(display)));
          await poll(WAIT_MS, 'Ask asked for', () => (asksSeen(events) > asks ? true : undefined));
          assert.ok((await presses(petPage)) > before, 'the pet saw the presses');
        },
      ],
      [
        'a press on the pet still drags it',
        async () => {
          const before = await petWindow(display);
          const held = await pressAndTakeHold(display, before);
          await moveInSteps(display, held, { x: -120, y: -60 });
          const moved = await settledPetWindow(display);
          await xdotool(display, ['mouseup', '1']);
          assert.ok(moved.x < before.x - 60 && moved.y < before.y - 20, `moved to ${JSON.stringify(moved)}`);
        },
      ],
      [
        'the Skills button takes a click and opens the skill menu',
        async ({ petPage }) => {
          const pet = await settledPetWindow(display);
          const pill = await poll(WAIT_MS, 'the Skills button', () =>
            petPage.evaluate(() => {
              const rect = document.querySelector('.skill-menu-toggle')?.getBoundingClientRect();
              return rect === undefined || rect.width === 0
                ? undefined
                : { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
            }),
          );
          await shot('skills-button-by-the-pet');
          await click(display, { x: pet.x + Math.round(pill.x), y: pet.y + Math.round(pill.y) }, 1);
          await poll(WAIT_MS, 'the skill menu to open', () =>
            petPage.evaluate(() => (document.querySelector('.skill-menu') === null ? undefined : true)),
          );
          const grown = await settledPetWindow(display);
          await shot('skill-menu-open');
          const close = await petPage.evaluate(() => {
            const rect = document.querySelector('.skill-menu__close').getBoundingClientRect();
            return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
          });
          await click(display, { x: grown.x + Math.round(close.x), y: grown.y + Math.round(close.y) }, 1);
          await poll(WAIT_MS, 'the skill menu to close', () =>
            petPage.evaluate(() => (document.querySelector('.skill-menu') === null ? true : undefined)),
          );
        },
      ],
      [
        'the update offer beside the pet steps aside while the skill menu is open',
        async ({ main, petPage }) => {
          // A version that failed to install a day ago: the main window offers its download,
          // and tells the pet at its next 30-second look.
          await main.evaluate(() =>
            localStorage.setItem(
              'corvel-update-attempt-v1',
              JSON.stringify({ version: '99.0.0', firstFailedAt: 0, pendingInstall: false }),
            ),
          );
          const offer = () =>
            petPage.evaluate(() => document.querySelector('.pet-update-button')?.textContent ?? null);
          await poll(UPDATE_OFFER_MS, 'the update offer beside the pet', async () =>
            (await offer()) === 'Download to update Go!' ? true : undefined,
          );
          await shot('update-offer-by-the-pet');
          const pet = await settledPetWindow(display);
          const pill = await centreIn(petPage, '.skill-menu-toggle');
          await click(display, { x: pet.x + pill.x, y: pet.y + pill.y }, 1);
          await poll(WAIT_MS, 'the skill menu to open', () =>
            petPage.evaluate(() => (document.querySelector('.skill-menu') === null ? undefined : true)),
          );
          assert.equal(await offer(), null, 'no update offer over the open menu');
          const grown = await settledPetWindow(display);
          await shot('skill-menu-over-the-update-offer');
          const close = await centreIn(petPage, '.skill-menu__close');
          await click(display, { x: grown.x + close.x, y: grown.y + close.y }, 1);
          await poll(WAIT_MS, 'the offer back once the menu closed', async () =>
            (await offer()) === 'Download to update Go!' &&
            (await petPage.evaluate(() => document.querySelector('.skill-menu') === null))
              ? true
              : undefined,
          );
          await main.evaluate(() => localStorage.removeItem('corvel-update-attempt-v1'));
        },
      ],
    ],
  );
}

// The centre of the element in the pet page's own pixels, once it is laid out.
function centreIn(petPage, selector) {
  return poll(WAIT_MS, selector, () =>
    petPage.evaluate((wanted) => {
      const rect = document.querySelector(wanted)?.getBoundingClientRect();
      return rect === undefined || rect.width === 0
        ? undefined
        : { x: Math.round(rect.left + rect.width / 2), y: Math.round(rect.top + rect.height / 2) };
    }, selector),
  );
}
