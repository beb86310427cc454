// The report window in the real application: the Ask page hands over the stand-in's report; it
// opens as an ordinary window with the report in a sandboxed frame that reaches nothing of ours,
// and real clicks on the report's links open, refuse or save as the user expects.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import { REPORT_HTML } from '../../../backend/lib/assistant/scripts.mjs';
import { ON_DEMAND_WINDOW_URLS, WINDOW_URLS } from '../lib/app.mjs';
import { invokeOk as call } from '../lib/bridge.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import {
  confirmingAddress,
  contentOrigin,
  pointInFrame as framePoint,
  pointOnPage,
} from '../lib/report_frame.mjs';
import { hostileReportCases } from './report_window_hostile.mjs';
import { group } from '../lib/runner.mjs';
import { poll } from '../lib/wait.mjs';
import { startWindowManager } from '../lib/window_manager.mjs';
import {
  click,
  keys,
  onlyWindowTitled as onlyWindow,
  screenshot,
  visibleWindowIdsTitled,
  visibleWindowsTitled,
  xdotool,
} from '../lib/x11.mjs';

const WAIT_MS = 30000;
const TITLE = 'Stand-in report';
const UNSUPPORTED =
  'This link has no valid destination or is unsupported in preview. Download the report to open it.';
const SAVE_DIALOG = '^Save';

function payload(title = TITLE, html = REPORT_HTML) {
  return { title, fileName: 'stand-in-report.html', html, sourcePath: null, accountId: null };
}

// The report's frame once its document has been written into it.
function reportFrame(report) {
  return poll(WAIT_MS, 'the report document in its frame', async () => {
    const frame = report.frames().find((candidate) => candidate !== report.mainFrame());
    if (frame === undefined) return undefined;
    const ready = await frame
      .evaluate(() => document.querySelector('h1')?.textContent === 'Stand-in report')
      .catch(() => false);
    return ready ? frame : undefined;
  });
}

const pointInFrame = (display, report, frame, selector) =>
  framePoint(display, TITLE, report, frame, selector);

function linkLine(report) {
  return report.evaluate(() => document.querySelector('.report-link-line')?.textContent ?? null);
}

async function saveThroughDialog(display, path) {
  await poll(WAIT_MS, 'the save dialog', async () =>
    (await visibleWindowsTitled(display, SAVE_DIALOG)).length > 0 ? true : undefined,
  );
  await keys(display, 'ctrl+a');
  await xdotool(display, ['type', '--delay', '10', path]);
  await keys(display, 'Return');
}

export function reportWindow(context) {
  return group(
    'the report window: a sandboxed report whose links go only where the user clicks',
    async () => {
      const stopWindowManager = await startWindowManager(context.display);
      try {
        const services = await launchWithLocalServices(context, 'report-window');
        const release = async () => {
          await services.stop();
          await stopWindowManager();
        };
        return { value: { ...context, ...services }, release };
      } catch (error) {
        await stopWindowManager();
        throw error;
      }
    },
    [
      [
        'the Ask page opens the report at 1180 × 840; its frame has no bridge, storage or origin',
        async ({ app, display, outputDir }) => {
          const ask = await app.page(WINDOW_URLS.ask);
          await call(ask, 'open_report_window', { payload: payload() });
          const window = await poll(WAIT_MS, 'the report window to map', () => onlyWindow(display, `^${TITLE}$`));
          assert.equal(window.width, 1180);
          assert.equal(window.height, 840);
          const report = await app.page(ON_DEMAND_WINDOW_URLS.report);
          // Playwright evaluates with a user gesture, which would hand the frame the activation
          // the report's own timed click must not have: the first look inside waits for it.
          await poll(WAIT_MS, 'the report frame', () =>
            report.frames().find((frame) => frame.url().endsWith('/report-frame.html')),
          );
          await new Promise((resolve) => setTimeout(resolve, 3000));
          const frame = await reportFrame(report);
          const inside = await frame.evaluate(async () => ({
            qt: typeof window.qt,
            bridge: typeof window.__zorlanBridge,
            origin: window.origin,
            storage: (() => {
              try {
                return typeof window.localStorage;
              } catch {
                return 'throws';
              }
            })(),
            fetched: await fetch('zorlan://localhost/index.html').then(
              () => 'fetched',
              () => 'refused',
            ),
            contents: document.querySelector('nav.report-toc')?.getAttribute('aria-label'),
          }));
          assert.deepEqual(inside, {
            qt: 'undefined',
            bridge: 'undefined',
            origin: 'null',
            storage: 'throws',
            fetched: 'refused',
            contents: 'Contents',
          });
          await new Promise((resolve) => setTimeout(resolve, 500));
          const path = join(outputDir, 'report-window.png');
          await screenshot(display, path);
          console.log(`    screenshot: ${path}`);
        },
      ],
      [
        'real clicks: web and mail links open once the address is confirmed, bad ones show the line, the report alone opens nothing',
        async ({ app, browser, display, outputDir }) => {
          const report = await app.page(ON_DEMAND_WINDOW_URLS.report);
          const frame = await reportFrame(report);
          const clickLink = async (id) => click(display, await pointInFrame(display, report, frame, `#${id}`), 1);
          // The page shows the very address and opens it on its own Open, clicked as a user would.
          // A window opens at most one address a second: the next Open comes after that.
          let lastOpen = 0;
          const opened = async (url) => {
            await poll(WAIT_MS, `${url} to be shown for confirmation`, async () =>
              (await confirmingAddress(report)) === url ? true : undefined,
            );
            assert.ok(!browser.opened().includes(url), `${url} opened before Open`);
            await new Promise((resolve) => setTimeout(resolve, Math.max(0, lastOpen + 1100 - Date.now())));
            await click(display, await pointOnPage(display, TITLE, report, '.report-open-link-open'), 1);
            await poll(WAIT_MS, `${url} to open`, () => (browser.opened().includes(url) ? true : undefined));
            lastOpen = Date.now();
          };

          await clickLink('link-https');
          await screenshot(display, join(outputDir, 'report-window-confirm-link.png'));
          console.log(`    screenshot: ${join(outputDir, 'report-window-confirm-link.png')}`);
          await opened('https://example.com/report');
          await clickLink('link-protocol-relative');
          await opened('https://example.com/relative');
          await clickLink('link-mailto');
          await opened('mailto:someone@example.com');
          await clickLink('link-relative');
          await poll(WAIT_MS, 'the unsupported line', async () => ((await linkLine(report)) === UNSUPPORTED ? true : undefined));
          // A link clicked again clears the line and asks again; Cancel opens nothing.
          const before = browser.opened().length;
          await clickLink('link-https');
          await poll(WAIT_MS, 'the line cleared', async () => ((await linkLine(report)) === null ? true : undefined));
          await poll(WAIT_MS, 'the address asked for again', async () =>
            (await confirmingAddress(report)) === 'https://example.com/report' ? true : undefined,
          );
          await click(display, await pointOnPage(display, TITLE, report, '.report-open-link button:not(.report-open-link-open)'), 1);
          await poll(WAIT_MS, 'the question to go', async () => ((await confirmingAddress(report)) === null ? true : undefined));
          assert.equal(browser.opened().length, before);
          await clickLink('link-credentials');
          await poll(WAIT_MS, 'the unsupported line', async () => ((await linkLine(report)) === UNSUPPORTED ? true : undefined));
          assert.ok(!browser.opened().some((url) => url.includes('secret')), browser.opened().join(' '));
          assert.ok(!browser.opened().includes('https://example.com/auto'), browser.opened().join(' '));
        },
      ],
      [
        'a data download saves exactly its bytes; one over 20 MiB is refused without a dialog',
        async ({ app, display, outputDir }) => {
          const report = await app.page(ON_DEMAND_WINDOW_URLS.report);
          const frame = await reportFrame(report);
          const target = join(outputDir, 'report-q1.csv');
          rmSync(target, { force: true });
          await click(display, await pointInFrame(display, report, frame, '#download-data'), 1);
          await saveThroughDialog(display, target);
          await poll(WAIT_MS, 'the saved file', () => (existsSync(target) ? true : undefined));
          assert.equal(readFileSync(target, 'utf8'), 'a,b\n1,2\n');

          await click(display, await pointInFrame(display, report, frame, '#download-large'), 1);
          await poll(WAIT_MS, 'the unsupported line', async () => ((await linkLine(report)) === UNSUPPORTED ? true : undefined));
          assert.equal((await visibleWindowsTitled(display, SAVE_DIALOG)).length, 0);
        },
      ],
      [
        'Download saves the report and shows ✓; a cancelled dialog leaves the button idle',
        async ({ app, display, outputDir }) => {
          const report = await app.page(ON_DEMAND_WINDOW_URLS.report);
          const button = async () => {
            const box = await report.evaluate(() => {
              const rect = document.querySelector('.report-download').getBoundingClientRect();
              return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
            });
            const window = await contentOrigin(display, TITLE);
            return { x: Math.round(window.x + box.x), y: Math.round(window.y + box.y) };
          };
          const state = () => report.evaluate(() => document.querySelector('.report-download').textContent);
          const target = join(outputDir, 'report-saved.html');
          rmSync(target, { force: true });
          await click(display, await button(), 1);
          await saveThroughDialog(display, target);
          await poll(WAIT_MS, 'the ✓', async () => ((await state()) === '✓' ? true : undefined));
          assert.equal(readFileSync(target, 'utf8'), REPORT_HTML);

          await click(display, await button(), 1);
          await poll(WAIT_MS, 'the save dialog', async () =>
            (await visibleWindowsTitled(display, SAVE_DIALOG)).length > 0 ? true : undefined,
          );
          await keys(display, 'Escape');
          await poll(WAIT_MS, 'the idle button', async () => ((await state()) === '⬇' ? true : undefined));
        },
      ],
      [
        'the focused report window stays above the others; unfocused it is an ordinary window',
        async ({ display }) => {
          const above = async () => {
            const [id] = await visibleWindowIdsTitled(display, `^${TITLE}$`);
            const state = execFileSync('xprop', ['-display', display, '-id', String(id), '_NET_WM_STATE'], {
              encoding: 'utf8',
            });
            return state.includes('_NET_WM_STATE_ABOVE');
          };
          const focus = (title) => xdotool(display, ['search', '--name', title, 'windowactivate', '--sync']);
          await focus(`^${TITLE}$`);
          await poll(WAIT_MS, 'the report above', async () => ((await above()) ? true : undefined));
          // A click on the main window, beside the report, moves the focus there.
          const main = await poll(WAIT_MS, 'the main window', () => onlyWindow(display, '^Corvelle$'));
          await click(display, { x: main.x + 40, y: main.y + 300 }, 1);
          await poll(WAIT_MS, 'the report ordinary', async () => ((await above()) ? undefined : true));
          await focus(`^${TITLE}$`);
          await poll(WAIT_MS, 'the report above again', async () => ((await above()) ? true : undefined));
        },
      ],
      [
        'a closed report window goes; the next report opens a new one whose bridge works',
        async ({ app, display }) => {
          const first = await app.page(ON_DEMAND_WINDOW_URLS.report);
          await xdotool(display, ['search', '--name', `^${TITLE}$`, 'windowactivate', '--sync']);
          await keys(display, 'alt+F4');
          await poll(WAIT_MS, 'the report window to go', async () =>
            (await visibleWindowsTitled(display, `^${TITLE}$`)).length === 0 ? true : undefined,
          );
          const ask = await app.page(WINDOW_URLS.ask);
          await call(ask, 'open_report_window', { payload: payload('Second report') });
          await poll(WAIT_MS, 'the second window to map', () => onlyWindow(display, '^Second report$'));
          const second = await poll(WAIT_MS, 'the new report page', () =>
            app.browser
              .contexts()
              .flatMap((context) => context.pages())
              .find((page) => page !== first && !page.isClosed() && page.url() === ON_DEMAND_WINDOW_URLS.report),
          );
          await second.waitForFunction(() => window.__zorlanBridge instanceof Promise, null, { timeout: WAIT_MS });
          const answer = await call(second, 'take_report_payload');
          assert.equal(answer.title, 'Second report');
          assert.equal(
            await second.evaluate(() => document.querySelector('.report-title')?.textContent),
            'Second report',
          );
        },
      ],
      ...hostileReportCases(),
    ],
  );
}
