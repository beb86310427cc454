// The skills page of the main window as a user meets it: Skills in the header opens the page,
// a skill's button hands its tutorial to the pet, which shows the hint while the main window
// steps back; Done on the hint gives the pet window its compact layout again.

import assert from 'node:assert/strict';
import { join } from 'node:path';

import { click, waitForElement } from '../lib/page_elements.mjs';
import { group } from '../lib/runner.mjs';
import { poll } from '../lib/wait.mjs';
import { screenshot, visibleWindowsTitled } from '../lib/x11.mjs';
import {
  COMPACT_HEIGHT,
  launchTutorialApp,
  MAIN_TITLE,
  onlyWindow,
  PET_TITLE,
  TUTORIAL,
  WAIT_MS,
} from './skill_tutorial.mjs';

async function shot(display, outputDir, name) {
  const path = join(outputDir, `skill-tutorial-page-${name}.png`);
  await screenshot(display, path);
  console.log(`    screenshot: ${path}`);
}

export function skillTutorialPage(context) {
  const { display, outputDir } = context;
  return group(
    'skill tutorial page',
    () => launchTutorialApp(context, 'skill-tutorial-page'),
    [
      [
        "a skill's button hands the tutorial over: the pet shows the hint, the main window hides",
        async ({ main, petPage }) => {
          await click(main, '.shell-header button', /^Skills$/);
          await waitForElement(main, '.skill-tutorial-page__title', /^Skills$/);
          await shot(display, outputDir, 'page');
          await click(main, '.skill-tutorial-page__skill[data-skill="high-five"]', /^High five$/);
          await waitForElement(petPage, '.skill-hint__title', /^Try High five$/);
          const pet = await poll(WAIT_MS, 'the pet window in the tutorial layout', async () => {
            const now = await onlyWindow(display, PET_TITLE);
            return now.height === TUTORIAL.height ? now : undefined;
          });
          assert.equal(pet.width, TUTORIAL.width);
          await poll(WAIT_MS, 'the main window to hide', async () =>
            (await visibleWindowsTitled(display, MAIN_TITLE)).length === 0 ? true : undefined,
          );
          await shot(display, outputDir, 'hint');
        },
      ],
      [
        'Done on the hint brings the compact pet window back',
        async ({ petPage }) => {
          await click(petPage, '.skill-hint__dismiss', /^Done$/);
          await poll(WAIT_MS, 'the compact pet window', async () =>
            (await onlyWindow(display, PET_TITLE)).height === COMPACT_HEIGHT ? true : undefined,
          );
          assert.equal(await petPage.evaluate(() => document.querySelector('.skill-hint')), null);
          await shot(display, outputDir, 'dismissed');
        },
      ],
    ],
  );
}
