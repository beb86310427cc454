// Finding and clicking elements of our pages. The engine here predates the visibility check
// playwright's locators rely on, so elements are found in the page and clicked with real
// mouse input at their centre.

import { setTimeout as delay } from 'node:timers/promises';

import { poll } from './wait.mjs';

const ELEMENT_TIMEOUT_MS = 30000;
const FOCUS_SETTLE_MS = 100;

// The first element of `selector` that is on screen (not hidden or inert), whose label (its
// aria-label, else its text) or text matches `text` when given, and is enabled when asked.
export async function waitForElement(page, selector, text = null, { enabled = false } = {}) {
  const handle = await page.waitForFunction(
    ({ selector, source, enabled }) => {
      const pattern = source === null ? null : new RegExp(source);
      return [...document.querySelectorAll(selector)].find((element) => {
        const label = element.getAttribute('aria-label') ?? element.textContent.trim();
        const rect = element.getBoundingClientRect();
        return (
          rect.width > 0 &&
          rect.height > 0 &&
          !element.closest('[hidden], [inert]') &&
          (pattern === null || pattern.test(label) || pattern.test(element.textContent.trim())) &&
          (!enabled || !element.disabled)
        );
      });
    },
    { selector, source: text === null ? null : text.source, enabled },
    { timeout: ELEMENT_TIMEOUT_MS, polling: 100 },
  );
  return handle.asElement();
}

// Waits until nothing on the page animates: a control that slides in moves away from the place
// a click aims at.
export async function waitForAnimationsToEnd(page) {
  await page.waitForFunction(() => document.getAnimations().length === 0, null, {
    timeout: ELEMENT_TIMEOUT_MS,
    polling: 100,
  });
}

export async function click(page, selector, text = null) {
  const element = await waitForElement(page, selector, text, { enabled: true });
  const box = await element.boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

// Puts the keyboard focus on the element, for the keys that follow. A dialog that has just
// opened may still move the focus to its first control, so the element is focused again until
// it still holds the focus a moment later.
export async function focus(page, selector, text = null) {
  const element = await waitForElement(page, selector, text);
  await poll(ELEMENT_TIMEOUT_MS, `the keyboard focus on ${selector}`, async () => {
    await element.focus();
    await delay(FOCUS_SETTLE_MS);
    return (await element.evaluate((node) => node === document.activeElement)) ? true : undefined;
  });
}
