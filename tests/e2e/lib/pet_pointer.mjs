// The pet window as the user's pointer meets it: a click on an element of the pet page where the
// window stands now, and the skill menu opened by a click on its button.

import { poll } from './wait.mjs';
import { PET_TITLE } from './wellness.mjs';
import { click, visibleWindowsTitled } from './x11.mjs';

const WAIT_MS = 30000;

// The centre of the first element matching `selector` in the pet page, or undefined.
function centreOf(petPage, selector) {
  return petPage.evaluate((wanted) => {
    const rect = document.querySelector(wanted)?.getBoundingClientRect();
    return rect === undefined || rect.width === 0
      ? undefined
      : { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2, scale: window.devicePixelRatio };
  }, selector);
}

// Clicks the element of the pet page as the user's pointer does, where the pet window is now.
export async function clickInPet(display, petPage, selector) {
  const spot = await poll(WAIT_MS, selector, () => centreOf(petPage, selector));
  const [pet] = await visibleWindowsTitled(display, PET_TITLE);
  await click(
    display,
    { x: pet.x + Math.round(spot.x * spot.scale), y: pet.y + Math.round(spot.y * spot.scale) },
    1,
  );
}

// Opens the pet's skill menu with a click on its button, and answers once the window has grown
// for it and stands still, so that the menu's items are clicked where they stay.
export async function openSkillMenu(display, petPage) {
  const [compact] = await visibleWindowsTitled(display, PET_TITLE);
  await clickInPet(display, petPage, '.skill-menu-toggle');
  await poll(WAIT_MS, 'the skill menu', () =>
    petPage.evaluate(() => (document.querySelector('.skill-menu') === null ? undefined : true)),
  );
  let last;
  await poll(WAIT_MS, 'the pet window grown for the menu', async () => {
    const [pet] = await visibleWindowsTitled(display, PET_TITLE);
    const settled = last !== undefined && JSON.stringify(pet) === JSON.stringify(last);
    last = pet;
    return settled && pet.height > compact.height ? true : undefined;
  });
}

// The skill the pet page says is playing, or null.
export const playingSkill = (petPage) =>
  petPage.evaluate(() => document.querySelector('.pet-view')?.getAttribute('data-skill-playing') ?? null);
