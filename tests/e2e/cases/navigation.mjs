// Only our own page reaches the native side. A foreign page at a loopback address tries every
// way a page can take the main window elsewhere; the window stays on our page, a link the user
// clicks goes to the system browser (BROWSER, as xdg-open and Qt read it), and frames inside our
// page never get the bridge.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { invoke } from '../lib/bridge.mjs';
import { fakeBrowser } from '../lib/fake_browser.mjs';
import { connectRawPage } from '../lib/raw_cdp.mjs';
import { group } from '../lib/runner.mjs';
import { poll } from '../lib/wait.mjs';

const REFUSAL_TIMEOUT_MS = 10000;

// A page that would use the bridge if it ever got one.
const FOREIGN_PAGE = `<!doctype html><title>foreign</title><script>
  fetch('/loaded?bridge=' + (window.__zorlanBridge !== undefined) + '&qt=' + (typeof qt));
</script>`;

async function startForeignServer() {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push(`${request.method} ${request.url}`);
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end(FOREIGN_PAGE);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

function logText(app) {
  return readFileSync(app.logPath, 'utf8');
}

function refusals(app) {
  return logText(app).split('[navigation] refused ').length - 1;
}

// The main page is still ours, still rendered and its bridge still answers.
async function stillOurPage(page) {
  assert.equal(page.url(), WINDOW_URLS.main);
  assert.equal(await page.evaluate(() => location.href), WINDOW_URLS.main);
  const answer = await invoke(page, 'get_settings');
  assert.equal(answer.ok, true, JSON.stringify(answer.value));
}

export function navigation(context) {
  return group(
    'the windows stay on our own page',
    async () => {
      const foreign = await startForeignServer();
      const browser = fakeBrowser();
      const app = await launchApp({
        ...context,
        name: 'navigation',
        env: browser.env,
        beforeStart: browser.beforeStart,
      });
      const page = await app.page(WINDOW_URLS.main);
      return {
        value: { app, page, foreign, browser },
        release: async () => {
          await app.close();
          await foreign.close();
          browser.remove();
        },
      };
    },
    [
      [
        'frames inside our page get no bridge',
        async ({ page }) => {
          await page.evaluate(() => {
            for (const [name, sandbox] of [
              ['e2e-sandboxed', 'allow-scripts'],
              ['e2e-same-origin', 'allow-scripts allow-same-origin'],
            ]) {
              const frame = document.createElement('iframe');
              frame.name = name;
              frame.setAttribute('sandbox', sandbox);
              frame.srcdoc = '<p>frame</p>';
              document.body.append(frame);
            }
          });
          for (const name of ['e2e-sandboxed', 'e2e-same-origin']) {
            const frame = await poll(REFUSAL_TIMEOUT_MS, `the frame ${name}`, async () => {
              const found = page.frame({ name });
              return found && (await found.evaluate(() => document.readyState)) === 'complete'
                ? found
                : undefined;
            });
            const seen = await frame.evaluate(() => {
              let parentBridge;
              try {
                parentBridge = window.parent.__zorlanBridge !== undefined;
              } catch {
                parentBridge = 'blocked';
              }
              return {
                bridge: window.__zorlanBridge !== undefined,
                transport: typeof window.qt,
                parentBridge,
              };
            });
            assert.equal(seen.bridge, false, `${name} has no bridge of its own`);
            assert.equal(seen.transport, 'undefined', `${name} has no web channel transport`);
            if (name === 'e2e-sandboxed') {
              // Content that is not ours lives in frames like this one: not even the parent's.
              assert.equal(seen.parentBridge, 'blocked');
            }
          }
          await page.evaluate(() => document.querySelectorAll('iframe').forEach((f) => f.remove()));
        },
      ],
      [
        'script, forms and meta refresh never load another origin',
        async ({ app, page, foreign, browser }) => {
          // Qt reports a script's navigation as a followed link, so it may go to the browser;
          // either way the application itself never loads it.
          const attempts = [
            ['location.href', (url) => { location.href = url; }],
            ['location.replace', (url) => location.replace(url)],
            ['form post', (url) => {
              const form = document.createElement('form');
              form.method = 'post';
              form.action = url;
              document.body.append(form);
              form.submit();
            }],
            ['meta refresh', (url) => {
              const meta = document.createElement('meta');
              meta.httpEquiv = 'refresh';
              meta.content = `0;url=${url}`;
              document.head.append(meta);
            }],
          ];
          for (const [how, attempt] of attempts) {
            const url = `${foreign.origin}/${how.replace(/\W/g, '-')}`;
            const before = refusals(app);
            await page.evaluate(attempt, url);
            const outcome = await poll(REFUSAL_TIMEOUT_MS, `the refusal of ${how}`, () => {
              if (refusals(app) > before) return 'refused';
              if (browser.opened().includes(url)) return 'browser';
              return undefined;
            });
            console.log(`    ${how}: ${outcome}`);
            await stillOurPage(page);
          }
          assert.deepEqual(foreign.requests, [], 'the foreign server was never asked');
        },
      ],
      [
        'a link the user clicks opens in the system browser',
        async ({ page, foreign, browser }) => {
          const href = `${foreign.origin}/clicked?q=1`;
          await page.evaluate((href) => {
            const link = document.createElement('a');
            link.id = 'e2e-link';
            link.href = href;
            link.textContent = 'outside';
            link.style.cssText =
              'position:fixed;inset:0;z-index:2147483647;display:block;background:#fff';
            document.body.append(link);
          }, href);
          await page.mouse.click(40, 40);
          await poll(REFUSAL_TIMEOUT_MS, `the browser to be asked for ${href}`, () =>
            browser.opened().includes(href) ? true : undefined,
          );
          await page.evaluate(() => document.getElementById('e2e-link').remove());
          await stillOurPage(page);
          assert.deepEqual(foreign.requests, [], 'the application itself never loaded the link');
        },
      ],
      [
        // Last: playwright stalls on a page once it has asked for a window, so this case talks
        // to the page over a bare DevTools connection.
        'no page opens a window of its own: links for new windows go to the browser, others are refused',
        async ({ app, foreign, browser }) => {
          await app.disconnect();
          const raw = await connectRawPage(app, WINDOW_URLS.main);
          try {
            // A script's window goes to the browser only while the user's last click still counts
            // as activation; otherwise the engine blocks it. It never becomes a window.
            const scripted = `${foreign.origin}/scripted-open`;
            await raw.evaluate(`void window.open(${JSON.stringify(scripted)}, '_blank')`);
            // With one, a window of our own page is still refused: windows are the native side's.
            const before = refusals(app);
            await raw.evaluate(`void window.open('${WINDOW_URLS.main}?e2e', '_blank')`, {
              userGesture: true,
            });
            await poll(REFUSAL_TIMEOUT_MS, 'the refusal of window.open', () =>
              refusals(app) > before ? true : undefined,
            );
            assert.ok(logText(app).includes('refused a new window window=main target=zorlan://localhost'));

            const clicked = `${foreign.origin}/new-window-link`;
            await raw.evaluate(
              `(() => { const a = document.createElement('a'); a.href = ${JSON.stringify(clicked)};
                 a.target = '_blank'; document.body.append(a); a.click(); a.remove(); })()`,
              { userGesture: true },
            );
            await poll(REFUSAL_TIMEOUT_MS, `the browser to be asked for ${clicked}`, () =>
              browser.opened().includes(clicked) ? true : undefined,
            );
            assert.equal(await raw.evaluate('location.href'), WINDOW_URLS.main);
            const port = app.env.QTWEBENGINE_REMOTE_DEBUGGING.split(':')[1];
            const shown = (await (await fetch(`http://127.0.0.1:${port}/json/list`)).json())
              .filter((target) => target.type === 'page')
              .map((target) => target.url);
            assert.ok(
              shown.every((url) => url.startsWith('zorlan://localhost/')),
              `every page is ours: ${shown.join(', ')}`,
            );
            assert.deepEqual(foreign.requests, []);
          } finally {
            raw.close();
          }
        },
      ],
    ],
  );
}
