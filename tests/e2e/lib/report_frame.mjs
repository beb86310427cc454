// Where things of the report window are on the screen, for real clicks: the window's content,
// the points of the page's own elements, and those inside the report's frame.

import { execFileSync } from 'node:child_process';

import { poll } from './wait.mjs';
import { visibleWindowIdsTitled } from './x11.mjs';

const WAIT_MS = 30000;

// Where the report window's content starts on the screen. xwininfo, because xdotool's geometry
// of a window inside a window manager's frame counts the frame's offset twice.
export async function contentOrigin(display, title) {
  const [id] = await visibleWindowIdsTitled(display, `^${title}$`);
  const info = execFileSync('xwininfo', ['-display', display, '-id', String(id)], { encoding: 'utf8' });
  return {
    x: Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]),
    y: Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1]),
  };
}

// The screen point at the centre of `selector` on the report page itself (not in the frame).
export async function pointOnPage(display, title, report, selector) {
  const box = await poll(WAIT_MS, `${selector} on the report page`, () =>
    report.evaluate((wanted) => {
      const element = document.querySelector(wanted);
      if (element === null) return undefined;
      const rect = element.getBoundingClientRect();
      return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
    }, selector),
  );
  const window = await contentOrigin(display, title);
  return { x: Math.round(window.x + box.x), y: Math.round(window.y + box.y) };
}

// The screen point at the centre of `selector` inside the report frame (scrolled into view).
export async function pointInFrame(display, title, report, frame, selector) {
  const inner = await frame.evaluate((wanted) => {
    const element = document.querySelector(wanted);
    element.scrollIntoView({ block: 'center' });
    const box = element.getBoundingClientRect();
    return { x: box.left + Math.min(box.width / 2, 20), y: box.top + box.height / 2 };
  }, selector);
  const outer = await report.evaluate(() => {
    const box = document.querySelector('iframe').getBoundingClientRect();
    return { x: box.left, y: box.top };
  });
  const window = await contentOrigin(display, title);
  return { x: Math.round(window.x + outer.x + inner.x), y: Math.round(window.y + outer.y + inner.y) };
}

// The address the page asks the user to confirm, or null when it asks nothing.
export function confirmingAddress(report) {
  return report.evaluate(
    () => document.querySelector('.report-open-link-address')?.textContent ?? null,
  );
}
