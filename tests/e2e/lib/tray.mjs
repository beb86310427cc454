// The application's tray icon and its menu, used with the pointer and keys as a person would.
// The menu is not a web page: it is found among the display's windows.

import { poll } from './wait.mjs';
import { centre, click, keys, moveTo, visibleWindows } from './x11.mjs';

export const APP_CLASS = 'corvelle';
const TRAY_HOST_CLASS = 'trayer';
const WAIT_MS = 15000;

// The application's window inside the tray host's panel, or undefined.
export async function trayIcon(display) {
  const [panel] = await visibleWindows(display, TRAY_HOST_CLASS);
  if (!panel) {
    return undefined;
  }
  return (await visibleWindows(display, APP_CLASS)).find(
    (window) =>
      window.x >= panel.x &&
      window.x + window.width <= panel.x + panel.width &&
      window.y >= panel.y &&
      window.y + window.height <= panel.y + panel.height,
  );
}

// A popup of the application's that is neither the icon nor a page window.
export async function openMenus(display, icon) {
  return (await visibleWindows(display, APP_CLASS)).filter(
    (window) => window.window !== icon.window && window.height < 300,
  );
}

// A click that comes while the application is still busy starting can be lost: it is given
// again now and then until the menu shows.
const RECLICK_MS = 3000;

export async function openMenu(display, icon) {
  let clickedAt = 0;
  const [menu] = await poll(WAIT_MS, 'the tray menu to open', async () => {
    const menus = await openMenus(display, icon);
    if (menus.length > 0) {
      return menus;
    }
    if (Date.now() - clickedAt >= RECLICK_MS) {
      clickedAt = Date.now();
      await click(display, centre(icon), 3);
    }
    return undefined;
  });
  return menu;
}

export async function closeMenu(display, icon) {
  await keys(display, 'Escape');
  await poll(WAIT_MS, 'the tray menu to close', async () =>
    (await openMenus(display, icon)).length === 0 ? true : undefined,
  );
}

// The menu's height, which tells what it offers: "Open Ask" joins it while Ask is available.
export async function menuHeight(display, icon) {
  const menu = await openMenu(display, icon);
  await closeMenu(display, icon);
  return menu.height;
}

// Chooses the menu's second item ("Open Ask" when offered) with the keyboard, the pointer off
// the menu.
export async function chooseSecondItem(display, icon) {
  const menu = await openMenu(display, icon);
  await moveTo(display, { x: Math.max(0, menu.x - 100), y: menu.y + menu.height + 100 });
  await keys(display, 'Down', 'Down', 'Return');
}

// Exit is the menu's last item: with the pointer off the menu no item is current, and Up then
// selects the last one.
export async function chooseExit(display, icon) {
  const menu = await openMenu(display, icon);
  await moveTo(display, { x: Math.max(0, menu.x - 100), y: menu.y + menu.height + 100 });
  await keys(display, 'Up', 'Return');
}
