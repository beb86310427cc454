// One renderer process serves all of the application's pages; when it dies, every window loads
// its page again, with a working bridge, and the pet comes back on the desktop.

import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { invoke } from '../lib/bridge.mjs';
import { group } from '../lib/runner.mjs';
import { seedLocalPet } from '../lib/settings.mjs';
import { poll } from '../lib/wait.mjs';
import { visibleWindowsTitled } from '../lib/x11.mjs';

const WAIT_MS = 30000;
const PET_TITLE = 'Corvelle Pet';
const CRASH_LINE = '[renderer] the page renderer ended';

// The parent of each process on the machine, by process id.
function parents() {
  const parent = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) {
      continue;
    }
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue; // gone meanwhile
    }
    // The parent follows the state, after the command name in parentheses.
    parent.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
  }
  return parent;
}

function descends(pid, root, parent) {
  for (let at = pid; at !== undefined && at > 1; at = parent.get(at)) {
    if (at === root) {
      return true;
    }
  }
  return false;
}

// The engine's renderer processes, as the engine itself lists them: the zygote forks them with
// its own command line, so theirs does not tell them apart. Each must be one the application
// started (through the zygote).
async function rendererPids(app) {
  const cdp = await app.browser.newBrowserCDPSession();
  try {
    const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
    const renderers = processInfo.filter((p) => p.type === 'renderer').map((p) => p.id);
    const parent = parents();
    for (const pid of renderers) {
      assert.ok(descends(pid, app.app.pid, parent), `renderer ${pid} belongs to the application`);
    }
    return renderers.sort((a, b) => a - b);
  } finally {
    await cdp.detach().catch(() => {});
  }
}

async function allPagesLoaded(app) {
  const pages = {};
  for (const [label, url] of Object.entries(WINDOW_URLS)) {
    pages[label] = await app.page(url);
  }
  return pages;
}

function crashLines(app) {
  return readFileSync(app.logPath, 'utf8')
    .split('\n')
    .filter((line) => line.startsWith(CRASH_LINE));
}

export function rendererCrash(context) {
  return group(
    'renderer crash',
    async () => {
      const app = await launchApp({
        ...context,
        name: 'renderer-crash',
        beforeStart: seedLocalPet,
      });
      return { value: { ...context, app }, release: app.close };
    },
    [
      [
        'one renderer process serves every page',
        async ({ app }) => {
          await allPagesLoaded(app);
          const renderers = await rendererPids(app);
          assert.equal(renderers.length, 1, `renderer processes: ${renderers}`);
        },
      ],
      [
        'a killed renderer brings every window back with its bridge, and the pet with them',
        async ({ app, display }) => {
          const before = await allPagesLoaded(app);
          await poll(WAIT_MS, 'the pet on the desktop', async () =>
            (await visibleWindowsTitled(display, `^${PET_TITLE}$`)).length > 0 ? true : undefined,
          );
          // Marks each document, so that its replacement shows as one without the mark.
          for (const page of Object.values(before)) {
            await page.evaluate(() => {
              window.__e2eBeforeCrash = true;
            });
          }
          const [renderer] = await rendererPids(app);
          assert.ok(renderer, 'a renderer process is running');
          process.kill(renderer, 'SIGKILL');

          const after = {};
          for (const [label, url] of Object.entries(WINDOW_URLS)) {
            // Until the crashed page is gone, the DevTools client may still offer it.
            const what = `a new document in the ${label} window`;
            after[label] = await poll(WAIT_MS, what, async () => {
              const candidate = await app.page(url, 2000);
              const fresh = await candidate.evaluate(() => window.__e2eBeforeCrash === undefined);
              return fresh ? candidate : undefined;
            });
            const answer = await invoke(after[label], 'get_settings');
            assert.equal(answer.ok, true, `${label}: ${JSON.stringify(answer.value)}`);
            assert.equal(answer.value.activePetId, 'mochi', `settings seen by ${label}`);
          }

          const renderers = await rendererPids(app);
          assert.equal(renderers.length, 1, `renderer processes after the crash: ${renderers}`);
          assert.notEqual(renderers[0], renderer, 'a new renderer serves the pages');
          // Every page reported the one crash; it was handled once.
          const lines = crashLines(app);
          assert.equal(lines.length, 1, lines.join('\n'));
          assert.match(lines[0], /status=killed exit_code=\d+: reloading its pages in 0 ms$/);

          // The new pet page draws the pet again, as the window server sees it.
          const petPage = after.pet;
          await poll(WAIT_MS, 'the pet drawn again', async () => {
            const shown = await visibleWindowsTitled(display, `^${PET_TITLE}$`);
            if (shown.length === 0) {
              return undefined;
            }
            const evidence = await invoke(petPage, 'get_pet_stage_surface_evidence');
            assert.equal(evidence.ok, true, JSON.stringify(evidence.value));
            return evidence.value.stageHasVisiblePixels ? true : undefined;
          });
        },
      ],
    ],
  );
}
