// The Ask chat's file cards in the real application, as a user drives them: "/report" answers
// with a report card whose button opens the report window; Share there puts a working link on
// the clipboard; with the Ask panel expanded the focused report window stays above it; "/file"
// answers with a file card that saves its bytes through the save dialog; a report of 15 MiB
// opens in the report window too and saves byte for byte; "/image" answers with a remote picture
// that is fetched only once the user clicks "Show image". Cases of the Ask chat's group (signed
// in, the panel grown into the conversation), so no launch of their own.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import { largeReportHtml, REPORT_HTML } from '../../../backend/lib/assistant/scripts.mjs';
import { ON_DEMAND_WINDOW_URLS, WINDOW_URLS } from '../lib/app.mjs';
import { countingTcpListener } from '../lib/listeners.mjs';
import { poll } from '../lib/wait.mjs';
import { click, keys, onlyWindowTitled as onlyWindow, screenshot, visibleWindowIdsTitled, visibleWindowsTitled, xdotool } from '../lib/x11.mjs';

const WAIT_MS = 30000;
const ASK_TITLE = '^Ask$';
const REPORT_TITLE = '^Stand-in report$';
const LARGE_REPORT_TITLE = '^Large stand-in report$';
const SAVE_DIALOG = '^Save';

function x11Text(display, program, args) {
  return execFileSync(program, ['-display', display, ...args], { encoding: 'utf8' });
}

async function windowId(display, title) {
  const ids = await poll(WAIT_MS, `the window ${title}`, async () => {
    const found = await visibleWindowIdsTitled(display, title);
    return found.length === 1 ? found : undefined;
  });
  return ids[0];
}

// The screen point at the centre of `selector` in the page of the window titled `title`.
// xwininfo, because xdotool's geometry of a window inside a window manager's frame counts the
// frame's offset twice.
async function screenPoint(display, title, page, selector) {
  const box = await poll(WAIT_MS, `${selector} on screen`, () =>
    page.evaluate((wanted) => {
      const nodes = document.querySelectorAll(wanted);
      const element = nodes[nodes.length - 1];
      if (element === undefined || element.disabled) return undefined;
      element.scrollIntoView({ block: 'nearest' });
      const rect = element.getBoundingClientRect();
      return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
    }, selector),
  );
  const info = x11Text(display, 'xwininfo', ['-id', String(await windowId(display, title))]);
  return {
    x: Math.round(Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]) + box.x),
    y: Math.round(Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1]) + box.y),
  };
}

const clickOn = async (display, title, page, selector) =>
  click(display, await screenPoint(display, title, page, selector), 1);

const activate = (display, title) => xdotool(display, ['search', '--name', title, 'windowactivate', '--sync']);

// Types `text` into the Ask composer, clicked first as a user would, and sends it with Enter.
async function askFor(display, ask, text) {
  await activate(display, ASK_TITLE);
  await clickOn(display, ASK_TITLE, ask, '.ask-composer-input');
  await poll(WAIT_MS, 'the composer focused', () =>
    ask.evaluate(() => (document.activeElement?.classList.contains('ask-composer-input') ? true : undefined)),
  );
  await xdotool(display, ['type', '--delay', '20', text]);
  await keys(display, 'Return');
}

// The save dialog the click opened, answered with the path typed in as a user would.
async function saveThroughDialog(display, target) {
  await poll(WAIT_MS, 'the save dialog', async () =>
    (await visibleWindowsTitled(display, SAVE_DIALOG)).length > 0 ? true : undefined,
  );
  await keys(display, 'ctrl+a');
  await xdotool(display, ['type', '--delay', '10', target]);
  await keys(display, 'Return');
}

async function shot(display, outputDir, name) {
  const path = join(outputDir, name);
  await screenshot(display, path);
  console.log(`    screenshot: ${path}`);
}

// A click on the Ask panel's expand toggle, until the panel says it is `expanded` (or not).
async function toggleExpanded(display, ask, expanded) {
  await activate(display, ASK_TITLE);
  await clickOn(display, ASK_TITLE, ask, '.ask-expand');
  const pressed = String(expanded);
  await poll(WAIT_MS, `the Ask panel ${expanded ? 'expanded' : 'restored'}`, async () =>
    (await ask.evaluate(() => document.querySelector('.ask-expand')?.getAttribute('aria-pressed'))) === pressed
      ? true
      : undefined,
  );
}

function hasAboveState(display, id) {
  return x11Text(display, 'xprop', ['-id', String(id), '_NET_WM_STATE']).includes('_NET_WM_STATE_ABOVE');
}

// The managed windows bottom to top, as the window manager stacks them.
function clientStacking(display) {
  const text = x11Text(display, 'xprop', ['-root', '_NET_CLIENT_LIST_STACKING']);
  return [...text.matchAll(/0x[0-9a-f]+/g)].map((match) => Number.parseInt(match[0], 16));
}

function clipboard(display) {
  try {
    return execFileSync('xclip', ['-display', display, '-o', '-selection', 'clipboard'], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
    });
  } catch {
    return '';
  }
}

// The Ask panel active again, with the keyboard in its composer.
async function backToComposer(app, display) {
  const ask = await app.page(WINDOW_URLS.ask);
  await activate(display, ASK_TITLE);
  await clickOn(display, ASK_TITLE, ask, '.ask-composer-input');
  await poll(WAIT_MS, 'the composer focused', () =>
    ask.evaluate(() => (document.activeElement?.classList.contains('ask-composer-input') ? true : undefined)),
  );
}

export function askChatFileCases() {
  return [
    [
      '"/report" answers with a report card; a click on it opens the report window with the report',
      async ({ app, display, outputDir }) => {
        const ask = await app.page(WINDOW_URLS.ask);
        await askFor(display, ask, '/report');
        await poll(WAIT_MS, 'the report card', () =>
          ask.evaluate(() => document.querySelector('.ask-report-card .ask-card-title')?.textContent || undefined),
        ).then((title) => assert.equal(title, 'Stand-in report'));
        await clickOn(display, ASK_TITLE, ask, '.ask-report-card .ask-primary-button');
        const window = await poll(WAIT_MS, 'the report window to map', () => onlyWindow(display, REPORT_TITLE));
        assert.deepEqual([window.width, window.height], [1180, 840]);
        const report = await app.page(ON_DEMAND_WINDOW_URLS.report);
        await poll(WAIT_MS, 'the report in the page', () =>
          report.evaluate(() => (document.querySelector('.report-title')?.textContent === 'Stand-in report' ? true : undefined)),
        );
        const frame = await poll(WAIT_MS, 'the report document in its frame', async () => {
          const inner = report.frames().find((candidate) => candidate !== report.mainFrame());
          const heading = await inner?.evaluate(() => document.querySelector('h1')?.textContent).catch(() => undefined);
          return heading === 'Stand-in report' ? inner : undefined;
        });
        assert.equal(await frame.evaluate(() => typeof window.__zorlanBridge), 'undefined');
        await shot(display, outputDir, 'ask-chat-report-window.png');
      },
    ],
    [
      'Share in the report window puts a link to the stored report on the clipboard',
      async ({ app, display }) => {
        const report = await app.page(ON_DEMAND_WINDOW_URLS.report);
        const before = clipboard(display);
        await activate(display, REPORT_TITLE);
        await clickOn(display, REPORT_TITLE, report, '.report-share');
        const link = await poll(WAIT_MS, 'the share link on the clipboard', () => {
          const text = clipboard(display);
          return text !== before && /^http:\/\/127\.0\.0\.1:\d+\/shared\/assistant-files\//.test(text) ? text : undefined;
        });
        assert.equal(await report.evaluate(() => document.querySelector('.report-share')?.dataset.state), 'done');
        // The link works for anyone: it serves the report the chat linked.
        const shared = await fetch(link);
        assert.equal(shared.status, 200);
        assert.equal(await shared.text(), REPORT_HTML);
      },
    ],
    [
      'with the Ask panel expanded, the focused report window is above it',
      async ({ app, display, outputDir }) => {
        const ask = await app.page(WINDOW_URLS.ask);
        const askId = await windowId(display, ASK_TITLE);
        const reportId = await windowId(display, REPORT_TITLE);
        await toggleExpanded(display, ask, true);
        // Unfocused, the report is an ordinary window under the expanded panel.
        await poll(WAIT_MS, 'the report under the panel', () => {
          const order = clientStacking(display);
          return !hasAboveState(display, reportId) && order.indexOf(reportId) < order.indexOf(askId) ? true : undefined;
        });
        assert.ok(hasAboveState(display, askId), 'the expanded panel keeps above the others');
        await activate(display, REPORT_TITLE);
        await poll(WAIT_MS, 'the focused report above the expanded panel', () => {
          const order = clientStacking(display);
          return hasAboveState(display, reportId) && order.indexOf(reportId) > order.indexOf(askId) ? true : undefined;
        });
        await shot(display, outputDir, 'ask-chat-report-above-expanded.png');

        // Back to the panel's own size, for the cases that follow.
        await toggleExpanded(display, ask, false);
      },
    ],
    [
      '"/file" answers with a file card; Save opens the dialog and the typed path holds the bytes',
      async ({ app, display, outputDir }) => {
        const ask = await app.page(WINDOW_URLS.ask);
        const target = join(outputDir, 'ask-chat-notes.txt');
        rmSync(target, { force: true });
        await askFor(display, ask, '/file');
        // The newest answer's card is the last one; the report's card above it stays a report card.
        const cards = await poll(WAIT_MS, 'the file card', () =>
          ask.evaluate(() => {
            const titles = [...document.querySelectorAll('.ask-card')].map(
              (card) => `${card.classList.contains('ask-report-card') ? 'report' : 'file'}:${card.querySelector('.ask-card-title')?.textContent}`,
            );
            return titles.at(-1) === 'file:notes.txt' ? titles : undefined;
          }),
        );
        console.log(`    cards: ${cards.join(', ')}`);
        await clickOn(display, ASK_TITLE, ask, '.ask-file-card .ask-primary-button');
        await saveThroughDialog(display, target);
        await poll(WAIT_MS, 'the saved file', () => (existsSync(target) ? true : undefined));
        assert.equal(readFileSync(target, 'utf8'), 'Notes for: /file\n');
        await poll(WAIT_MS, 'the card to say it saved', () =>
          ask.evaluate(() => ([...document.querySelectorAll('.ask-file-card')].at(-1)?.dataset.state === 'saved' ? true : undefined)),
        );
      },
    ],
    [
      '"/image" shows where its picture would come from and fetches nothing until "Show image" is clicked',
      async ({ app, display, outputDir }) => {
        // The picture's host: any connection to it is a fetch (its TLS never succeeds, which is
        // fine: only whether the page reached out matters).
        const host = await countingTcpListener();
        try {
          const address = `https://127.0.0.1:${host.port}/pixel.png?chat=tea%20at%20four`;
          const ask = await app.page(WINDOW_URLS.ask);
          await askFor(display, ask, `/image ${address}`);
          const shown = await poll(WAIT_MS, 'the picture waiting to be asked for', () =>
            ask.evaluate(() => {
              const answer = [...document.querySelectorAll('.ask-answer')].at(-1);
              if (answer?.dataset.phase !== 'committed') return undefined;
              return {
                address: answer.querySelector('.answer-image-address')?.textContent ?? null,
                images: answer.querySelectorAll('img').length,
              };
            }),
          );
          assert.deepEqual(shown, { address, images: 0 });
          // Rendered and left alone for a while: nothing reached the host.
          await new Promise((resolve) => setTimeout(resolve, 3000));
          assert.equal(host.connections(), 0);
          await shot(display, outputDir, 'ask-chat-image-waiting.png');

          await clickOn(display, ASK_TITLE, ask, '.answer-image-show');
          await poll(WAIT_MS, 'the picture to be fetched', () => (host.connections() > 0 ? true : undefined));
          assert.equal(
            await ask.evaluate(() => [...document.querySelectorAll('.ask-answer')].at(-1).querySelector('img')?.getAttribute('src')),
            address,
          );
        } finally {
          host.close();
        }
      },
    ],
    [
      'the report window closes; the Ask composer has the keyboard again',
      async ({ app, display }) => {
        await activate(display, REPORT_TITLE);
        await keys(display, 'alt+F4');
        await poll(WAIT_MS, 'the report window to go', async () =>
          (await visibleWindowsTitled(display, REPORT_TITLE)).length === 0 ? true : undefined,
        );
        await backToComposer(app, display);
      },
    ],
    [
      'a report of 15 MiB opens from its card in the report window, and Download saves it byte for byte',
      async ({ app, display, outputDir }) => {
        const ask = await app.page(WINDOW_URLS.ask);
        const html = largeReportHtml();
        const target = join(outputDir, 'ask-chat-large-report.html');
        rmSync(target, { force: true });
        await askFor(display, ask, '/large-report');
        await poll(60000, 'the large report card', () =>
          ask.evaluate(() => {
            const title = [...document.querySelectorAll('.ask-report-card .ask-card-title')].at(-1)?.textContent;
            return title === 'Large stand-in report' ? true : undefined;
          }),
        );
        await clickOn(display, ASK_TITLE, ask, '.ask-report-card .ask-primary-button');
        await poll(60000, 'the report window to map', () => onlyWindow(display, LARGE_REPORT_TITLE));
        const report = await app.page(ON_DEMAND_WINDOW_URLS.report);
        await poll(60000, 'the large report in the page', () =>
          report.evaluate(() => (document.querySelector('.report-title')?.textContent === 'Large stand-in report' ? true : undefined)),
        );
        assert.equal(await ask.evaluate(() => [...document.querySelectorAll('.ask-report-card')].at(-1)?.dataset.state), 'idle');
        await shot(display, outputDir, 'ask-chat-large-report.png');

        await activate(display, LARGE_REPORT_TITLE);
        await clickOn(display, LARGE_REPORT_TITLE, report, '.report-download');
        await saveThroughDialog(display, target);
        await poll(60000, 'the ✓', () =>
          report.evaluate(() => (document.querySelector('.report-download')?.textContent === '✓' ? true : undefined)),
        );
        const saved = readFileSync(target);
        assert.equal(saved.length, Buffer.byteLength(html));
        assert.ok(saved.equals(Buffer.from(html, 'utf8')), 'the saved report is the report, byte for byte');

        await activate(display, LARGE_REPORT_TITLE);
        await keys(display, 'alt+F4');
        await poll(WAIT_MS, 'the report window to go', async () =>
          (await visibleWindowsTitled(display, LARGE_REPORT_TITLE)).length === 0 ? true : undefined,
        );
        // The cases after this one type into the composer.
        await backToComposer(app, display);
      },
    ],
  ];
}
