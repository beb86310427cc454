// Adopting a companion as a new user does, in the main window: the welcome, the adopt path with
// its sign-in, the first companion of the scene, then its name on the certificate.

import { click, waitForAnimationsToEnd, waitForElement } from './page_elements.mjs';
import { signInWithGoogle } from './stand_in_sign_in.mjs';

// From the welcome to the adoption certificate of the scene's first companion.
export async function openFirstCompanionCertificate(main, browser) {
  await click(main, 'button', /^SAY HELLO!$/);
  await waitForElement(main, 'h1, h2', /^Who's joining you today\?$/);
  await waitForAnimationsToEnd(main);
  await click(main, '.path-choice__card:last-of-type button', /^Continue$/);
  await waitForElement(main, '[role="dialog"]');
  await signInWithGoogle(main, browser, '[role="dialog"]');
  await waitForElement(main, '.adoption-scene__hotspot');
  await main.evaluate(() => document.querySelector('.adoption-scene__hotspot').focus());
  await main.keyboard.press('Enter');
  await click(main, 'button', /^I want (him|her)$/);
  await waitForElement(main, 'h1', /^Adoption Certificate$/);
}

// Names the companion on its certificate and makes the adoption official.
export async function nameAndAdopt(main, name) {
  const nameField = await waitForElement(main, 'input', /^Give (him|her) a name$/);
  await nameField.focus();
  await main.keyboard.type(name);
  await click(main, 'button', /^Make it Official$/);
}
