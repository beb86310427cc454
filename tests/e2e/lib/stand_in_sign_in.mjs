// What a browser does with the local back end's stand-in provider page: show it, follow its one
// link, and follow the redirect back to the application's loopback listener.

import assert from 'node:assert/strict';

import { click } from './page_elements.mjs';
import { poll } from './wait.mjs';

const SIGN_IN_TIMEOUT_MS = 30000;

export async function playStandInBrowser(authorizationUrl) {
  const page = await fetch(authorizationUrl);
  assert.equal(page.status, 200, 'the stand-in sign-in page answers');
  const html = await page.text();
  const link = /href="([^"]+)"/.exec(html);
  assert.ok(link, `the stand-in page has a link to follow: ${html.slice(0, 300)}`);
  const consent = new URL(link[1].replaceAll('&amp;', '&'), authorizationUrl);
  const redirect = await fetch(consent, { redirect: 'manual' });
  assert.equal(redirect.status, 302, 'the consent redirects to the application');
  const callback = new URL(redirect.headers.get('location'));
  assert.equal(callback.hostname, '127.0.0.1');
  const result = await fetch(callback);
  return { status: result.status, page: await result.text() };
}

// Presses "Continue with Google" (found in `scope`) in the page and plays the system browser
// the application opens, through to the application's own listener.
export async function signInWithGoogle(page, browser, scope = '') {
  const before = browser.opened().length;
  await click(page, `${scope} button`.trim(), /^Continue with Google$/);
  const authorizationUrl = await poll(SIGN_IN_TIMEOUT_MS, 'the browser to be opened', () =>
    browser
      .opened()
      .slice(before)
      .find((url) => url.includes('/stand-in/google/authorize')),
  );
  const callback = await playStandInBrowser(authorizationUrl);
  assert.equal(callback.status, 200, callback.page.slice(0, 300));
}
