// One launch of the real application for the footprint figures: fenced off in throwaway home
// and XDG folders with one local pet, watched from outside (the X server, /proc) until the
// memory samples are taken, and reached over DevTools only afterwards, one page at a time.

import { closeSync, mkdtempSync, openSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';

import { WINDOW_URLS, freePort, isolatedEnvironment } from '../../tests/e2e/lib/app.mjs';
import { hasExited, start, stop } from '../../tests/e2e/lib/processes.mjs';
import { connectRawPage } from '../../tests/e2e/lib/raw_cdp.mjs';
import { seedLocalPet } from '../../tests/e2e/lib/settings.mjs';
import { poll } from '../../tests/e2e/lib/wait.mjs';
import { xdotool } from '../../tests/e2e/lib/x11.mjs';
import { processTree } from '../lib/process_tree.mjs';

const PET_TITLE = '^Corvelle Pet$';
// The pet panel at scale 1; the snapshot cover above it has the same size but another title.
const PET_SIZE = { width: 292, height: 380 };
const PET_POLL_MS = 50;
const DEVTOOLS_TIMEOUT_MS = 45000;

async function petWindowMapped(display) {
  let ids;
  try {
    ids = (await xdotool(display, ['search', '--onlyvisible', '--name', PET_TITLE]))
      .split('\n')
      .filter(Boolean);
  } catch {
    return false; // xdotool exits with 1 when nothing matches
  }
  for (const id of ids) {
    const shell = await xdotool(display, ['getwindowgeometry', '--shell', id]).catch(() => '');
    if (
      shell.includes(`WIDTH=${PET_SIZE.width}\n`) &&
      shell.includes(`HEIGHT=${PET_SIZE.height}\n`)
    ) {
      return true;
    }
  }
  return false;
}

function logTail(path) {
  try {
    return readFileSync(path, 'utf8').split('\n').slice(-25).join('\n');
  } catch {
    return '';
  }
}

// Starts the application; close() stops it and whatever it started and removes its folders,
// and never throws.
export async function launch({ binary, display, workDir, name, env: extraEnv }) {
  const port = await freePort();
  const root = mkdtempSync(join(workDir, `${name}-`));
  const logPath = join(workDir, `${name}.log`);
  // The endpoint only listens until a client attaches; both configurations get it, so it is no
  // difference between them. The application's own page loading is what is measured.
  const env = { ...isolatedEnvironment(root, display, port, { loadAllPages: false }), ...extraEnv };
  seedLocalPet(env);
  const log = openSync(logPath, 'w');
  const startedAtEpochMs = Date.now();
  const startedAt = performance.now();
  const app = start(binary, [], { env, cwd: root, stdio: ['ignore', log, log] });
  closeSync(log);

  let watching = true;
  // Milliseconds after exec at which the pet panel was first seen mapped, from the X server
  // alone; undefined until then.
  let petMappedMs;
  const petWatch = (async () => {
    while (watching && petMappedMs === undefined && !hasExited(app)) {
      const polledAt = performance.now();
      if (await petWindowMapped(display)) {
        // The start of the poll that saw it: within one interval and one xdotool call of the map.
        petMappedMs = polledAt - startedAt;
        return;
      }
      await delay(PET_POLL_MS);
    }
  })();

  const session = {
    pid: app.pid,
    env,
    startedAtEpochMs,
    // Milliseconds since exec.
    elapsedMs: () => performance.now() - startedAt,
    petMappedMs: () => petMappedMs,
    exited: () => hasExited(app),
    logTail: () => logTail(logPath),
  };

  session.untilElapsed = async (ms) => {
    const left = ms - session.elapsedMs();
    if (left > 0) {
      await delay(left);
    }
    if (hasExited(app)) {
      const { code, signal } = await app.exited;
      throw new Error(
        `the application exited early (${code ?? signal})\n--- application log ---\n` +
          logTail(logPath),
      );
    }
  };

  // One page over its own DevTools socket (not every page, as playwright would), for the
  // figures the page keeps itself; the socket closes before the function returns.
  session.withPage = async (url, body) => {
    await poll(DEVTOOLS_TIMEOUT_MS, `a DevTools target at ${url}`, async () => {
      const response = await fetch(`http://127.0.0.1:${port}/json/list`);
      const targets = await response.json();
      return targets.some((target) => target.url === url) ? true : undefined;
    });
    const page = await connectRawPage(session, url);
    try {
      return await body(page);
    } finally {
      page.close();
    }
  };

  session.close = async () => {
    watching = false;
    await petWatch.catch(() => {});
    // Helpers that left the process group are still children of the tree; end them by id.
    const tree = hasExited(app) ? [] : processTree(app.pid);
    await stop(app);
    for (const pid of tree) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // Already gone with the group.
      }
    }
    rmSync(root, { recursive: true, force: true });
  };
  return session;
}

const PET_FRAME = `(() => {
  const pet = document.querySelector('svg.pet-control');
  return pet ? pet.dataset.eyes + '/' + pet.dataset.breath : null;
})()`;
// Two breath steps of the idle animator with room for a late timer: a moving pet changes its
// frame well within it.
const FRAME_CHECK_MS = 3000;
const FRAME_POLL_MS = 100;

// Whether the pet's frame changes within FRAME_CHECK_MS from now.
async function petFrameChanges(page) {
  const first = await page.evaluate(PET_FRAME);
  if (first === null) {
    throw new Error('the pet page shows no placeholder pet');
  }
  const deadline = performance.now() + FRAME_CHECK_MS;
  while (performance.now() < deadline) {
    await delay(FRAME_POLL_MS);
    if ((await page.evaluate(PET_FRAME)) !== first) {
      return true;
    }
  }
  return false;
}

// Epoch milliseconds of the main page's load event and of the pet page's first contentful
// paint (its first paint when it has none), from the pages' own timing records: exact however
// late they are read. Also whether the pet is moving, as it does by default.
export async function pageTimings(session) {
  const mainLoadedEpochMs = await session.withPage(WINDOW_URLS.main, (page) =>
    page.evaluate(`(() => {
      const entry = performance.getEntriesByType('navigation')[0];
      return entry && entry.loadEventEnd > 0 ? performance.timeOrigin + entry.loadEventEnd : null;
    })()`),
  );
  return session.withPage(WINDOW_URLS.pet, async (page) => {
    const petPaintedEpochMs = await page.evaluate(`(() => {
      const paints = performance.getEntriesByType('paint');
      const entry = paints.find((p) => p.name === 'first-contentful-paint') ??
        paints.find((p) => p.name === 'first-paint');
      return entry ? performance.timeOrigin + entry.startTime : null;
    })()`);
    return { mainLoadedEpochMs, petPaintedEpochMs, petMoving: await petFrameChanges(page) };
  });
}

// The placeholder pet's idle animator runs while its document is visible and stops on a
// "visibilitychange" to hidden. Nothing outside the page can ask for that, so the page is told
// it is hidden; the check afterwards proves that its frame no longer changes. The event's other
// listeners (the playback manifest refreshes once) run before the caller's settling wait.
export async function stillPet(session) {
  return session.withPage(WINDOW_URLS.pet, async (page) => {
    await page.evaluate(`(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      Object.defineProperty(document, 'visibilityState', {
        configurable: true,
        get: () => 'hidden',
      });
      document.dispatchEvent(new Event('visibilitychange'));
    })()`);
    // A pet stopped mid-blink opens its eyes once more, on React's next commit.
    await delay(300);
    if (await petFrameChanges(page)) {
      throw new Error('the pet kept moving after its page was told it is hidden');
    }
  });
}
