// Started at login (hidden), then started again by the user: the running instance presents
// itself and the second process leaves.

import assert from 'node:assert/strict';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { captureEvents, invoke } from '../lib/bridge.mjs';
import { group } from '../lib/runner.mjs';
import { poll } from '../lib/wait.mjs';

async function mainIsVisible(app) {
  const answer = await invoke(await app.page(WINDOW_URLS.main), 'plugin:window|is_visible');
  assert.equal(answer.ok, true, JSON.stringify(answer.value));
  return answer.value;
}

export function singleInstance(context) {
  return group(
    'started at login, then again',
    async () => {
      const app = await launchApp({ ...context, name: 'autostart', args: ['--autostart'] });
      return { value: { app }, release: app.close };
    },
    [
      [
        '--autostart leaves the main window hidden',
        async ({ app }) => {
          assert.equal(await mainIsVisible(app), false);
        },
      ],
      [
        'a second launch with --autostart exits 0 and changes nothing',
        async ({ app }) => {
          assert.deepEqual(await app.launchAgain(['--autostart']), { code: 0, signal: null });
          assert.equal(await mainIsVisible(app), false);
        },
      ],
      [
        'a second launch exits 0 and presents the main window, which its page hears',
        async ({ app }) => {
          const main = await app.page(WINDOW_URLS.main);
          const events = await captureEvents(main);
          const before = await invoke(main, 'get_main_window_presentation_id');
          assert.equal(before.ok, true, JSON.stringify(before.value));

          assert.deepEqual(await app.launchAgain([]), { code: 0, signal: null });
          await poll(10000, 'the main window to become visible', async () =>
            (await mainIsVisible(app)) ? true : undefined,
          );
          assert.equal(app.app.exitedAt, undefined, 'the first instance is still running');

          await events.waitFor('app://main-window-presented', 10000);
          const [presented] = events.named('app://main-window-presented');
          const payload = JSON.parse(presented.payloadJson);
          assert.deepEqual(Object.keys(payload), [
            'presentationId',
            'skillDetailTarget',
            'skillLearningTarget',
          ]);
          assert.equal(payload.presentationId, before.value + 1, JSON.stringify(payload));
          const after = await invoke(main, 'get_main_window_presentation_id');
          assert.equal(after.value, payload.presentationId);
        },
      ],
    ],
  );
}
