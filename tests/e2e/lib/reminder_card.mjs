// The reminder card as the user sees it: its window on the display, its page, and real clicks
// on its buttons.

import { APP_ORIGIN } from './app.mjs';
import { poll } from './wait.mjs';
import { click, onlyWindowTitled, visibleWindowsTitled } from './x11.mjs';

export const CARD_TITLE = '^Corvelle Reminder$';
export const CARD_URL = `${APP_ORIGIN}/index.html?reminder`;

// The card once its window is mapped, drawn at its full height with `text` among its lines,
// and done sliding in: {window, page}.
export async function shownCard(app, display, waitMs, text = null) {
  await poll(waitMs, 'the card window to map', () => onlyWindowTitled(display, CARD_TITLE));
  const page = await app.page(CARD_URL);
  const window = await poll(waitMs, `the card drawn${text === null ? '' : ` with "${text}"`}`, async () => {
    const shown = await onlyWindowTitled(display, CARD_TITLE);
    const drawn = await page.evaluate((wanted) => {
      const root = document.querySelector('.reminder-root');
      const lines = [...document.querySelectorAll('.reminder-line')].map((line) => line.textContent);
      const ready = root?.querySelector('.reminder-okay') && (wanted === null || lines.some((line) => line.includes(wanted)));
      return ready ? root.getBoundingClientRect().height : 0;
    }, text);
    return shown && drawn > 100 && Math.abs(shown.height - Math.ceil(drawn)) <= 1 ? shown : undefined;
  });
  await page.waitForFunction(
    () => document.getAnimations().every((animation) => animation.playState !== 'running'),
  );
  return { window, page };
}

// A real click of the pointer on the card's element `selector`.
export async function clickOnCard(display, { window, page }, selector) {
  const at = await page.evaluate((wanted) => {
    const rect = document.querySelector(wanted).getBoundingClientRect();
    return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
  }, selector);
  await click(display, { x: window.x + Math.round(at.x), y: window.y + Math.round(at.y) }, 1);
}

export function cardGone(display, waitMs) {
  return poll(waitMs, 'the card window to go', async () =>
    (await visibleWindowsTitled(display, CARD_TITLE)).length === 0 ? true : undefined,
  );
}
