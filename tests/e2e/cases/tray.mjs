// The tray: its icon in the display's tray host, its menu and the display-size slider, used with
// the pointer and keys as a person would. The menu is not a web page, so it is found among the
// display's windows and kept as a screenshot of the whole display.

import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { invoke } from '../lib/bridge.mjs';
import { click as clickElement, focus, waitForElement } from '../lib/page_elements.mjs';
import { group } from '../lib/runner.mjs';
import { seedLocalPet } from '../lib/settings.mjs';
import { poll, within } from '../lib/wait.mjs';
import { chooseExit, closeMenu, openMenu, openMenus, trayIcon } from '../lib/tray.mjs';
import { centre, click, drag, pixels, screenshot } from '../lib/x11.mjs';

const WAIT_MS = 15000;
// The slider panel is 234 pixels wide, so the menu that holds it is at least that wide.
const SLIDER_PANEL_WIDTH = 234;

async function mainIsVisible(app) {
  const answer = await invoke(await app.page(WINDOW_URLS.main), 'plugin:window|is_visible');
  assert.equal(answer.ok, true, JSON.stringify(answer.value));
  return answer.value;
}

function storedPetScale(app) {
  const config = app.env.XDG_CONFIG_HOME;
  for (const folder of readdirSync(config)) {
    const file = join(config, folder, 'settings.json');
    if (existsSync(file)) {
      return JSON.parse(readFileSync(file, 'utf8')).petScale;
    }
  }
  return undefined;
}

// The slider's filled bar is the only strongly blue run of pixels in the menu: its rows give
// the slider's height and its right end where the handle sits.
async function sliderBar(shot, menu) {
  const blue = (await pixels(shot, menu)).filter(({ r, b }) => b > 150 && b - r > 80);
  assert.ok(blue.length > 0, 'the slider bar shows in the menu');
  const rows = blue.map(({ y }) => y);
  return {
    y: menu.y + Math.round((Math.min(...rows) + Math.max(...rows)) / 2),
    end: menu.x + Math.max(...blue.map(({ x }) => x)),
  };
}

export function tray(context) {
  // The slider bar's right end at 180 %, for the cases after the drag.
  let barEndAtFullScale = null;
  return group(
    'the tray',
    async () => {
      // Started as at login, so the main window waits hidden for the tray to present it; with a
      // pet, so the main window shows its home (and the way into the settings).
      const app = await launchApp({
        ...context,
        name: 'tray',
        args: ['--autostart'],
        beforeStart: seedLocalPet,
      });
      try {
        const icon = await poll(WAIT_MS, 'the tray icon in the tray host', () =>
          trayIcon(context.display),
        );
        return { value: { ...context, app, icon }, release: app.close };
      } catch (error) {
        await app.close();
        throw error;
      }
    },
    [
      [
        'a left click on the icon presents the main window and opens no menu',
        async ({ app, display, icon }) => {
          assert.equal(await mainIsVisible(app), false, 'hidden at login');
          await click(display, centre(icon), 1);
          await poll(WAIT_MS, 'the main window to become visible', async () =>
            (await mainIsVisible(app)) ? true : undefined,
          );
          assert.deepEqual(await openMenus(display, icon), [], 'no menu is open');
        },
      ],
      [
        'a right click opens the menu beside the icon, with the slider panel in it',
        async ({ display, icon, outputDir }) => {
          const menu = await openMenu(display, icon);
          try {
            assert.ok(menu.width >= SLIDER_PANEL_WIDTH, `menu width ${menu.width}`);
            assert.ok(menu.y >= icon.y, 'the menu opens below the icon at the top of the display');
            const shot = join(outputDir, 'tray-menu.png');
            await screenshot(display, shot);
            console.log(`    screenshot: ${shot}`);
            await sliderBar(shot, menu);
          } finally {
            await closeMenu(display, icon);
          }
        },
      ],
      [
        'dragging the slider to its right end stores petScale 1.8 in settings.json',
        async ({ app, display, icon, outputDir }) => {
          assert.equal(storedPetScale(app), 1);
          const menu = await openMenu(display, icon);
          try {
            const shot = join(outputDir, 'tray-menu-before-drag.png');
            await screenshot(display, shot);
            const bar = await sliderBar(shot, menu);
            await drag(
              display,
              { x: bar.end + 3, y: bar.y },
              { x: menu.x + menu.width - 10, y: bar.y },
            );
            // Past the slider's right end: the newest value, 180 %, is the one that stays.
            await poll(WAIT_MS, 'petScale 1.8 in settings.json', () =>
              storedPetScale(app) === 1.8 ? true : undefined,
            );
            const after = join(outputDir, 'tray-menu-after-drag.png');
            await screenshot(display, after);
            console.log(`    screenshot: ${after}`);
            barEndAtFullScale = (await sliderBar(after, menu)).end;
          } finally {
            await closeMenu(display, icon);
          }
        },
      ],
      [
        'the display size of the settings sheet changes the stored scale and the tray slider',
        async ({ app, display, icon, outputDir }) => {
          const main = await app.page(WINDOW_URLS.main);
          await clickElement(main, 'button', /^General settings$/);
          // 180 % from the slider above; five steps of 5 down.
          await focus(main, '#settings-display-size');
          for (let step = 0; step < 5; step += 1) {
            await main.keyboard.press('ArrowLeft');
          }
          await poll(WAIT_MS, 'petScale 1.55 in settings.json', () =>
            storedPetScale(app) === 1.55 ? true : undefined,
          );
          await waitForElement(main, 'label', /^Display size 155%$/);
          const sheet = join(outputDir, 'settings-display-size.png');
          await main.screenshot({ path: sheet });
          console.log(`    screenshot: ${sheet}`);
          await clickElement(main, 'button', /^Close settings$/);

          // The tray's slider follows: its bar now ends short of the menu's right edge.
          const menu = await openMenu(display, icon);
          try {
            const shot = join(outputDir, 'tray-menu-after-settings.png');
            await screenshot(display, shot);
            const bar = await sliderBar(shot, menu);
            assert.ok(barEndAtFullScale !== null, 'the bar was measured at 180 %');
            assert.ok(
              bar.end < barEndAtFullScale - 10,
              `bar end ${bar.end} short of its end at 180 %, ${barEndAtFullScale}`,
            );
          } finally {
            await closeMenu(display, icon);
          }
        },
      ],
      [
        'Exit in the menu quits through the quit sequence with status 0',
        async ({ app, display, icon }) => {
          await chooseExit(display, icon);
          const status = await within(WAIT_MS, 'the application to exit', app.app.exited);
          assert.deepEqual(status, { code: 0, signal: null });
        },
      ],
    ],
  );
}
