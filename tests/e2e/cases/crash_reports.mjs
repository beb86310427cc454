// A crash leaves its own report in the state folder, and the next start summarises it; the
// main page's start-up event describes the machine.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { invoke } from '../lib/bridge.mjs';
import { group } from '../lib/runner.mjs';
import { poll, within } from '../lib/wait.mjs';
import { trackedEvents } from '../lib/tracked_events.mjs';

const BUNDLE_IDENTIFIER = 'com.corvelle.tovrin';
const EXIT_TIMEOUT_MS = 15000;
const CONSOLE_TIMEOUT_MS = 15000;
const LAST_CRASH_KEY = 'desktop:last-uploaded-crash-report';
const BUILD_ARCHITECTURE = process.arch === 'arm64' ? 'aarch64' : 'x86_64';

// Home and XDG folders that outlive one launch, so a second start finds the first one's files.
function lastingFolders() {
  const root = mkdtempSync(join(tmpdir(), 'zorlan-e2e-crash-'));
  const env = {
    HOME: join(root, 'home'),
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CACHE_HOME: join(root, 'cache'),
    XDG_STATE_HOME: join(root, 'state'),
  };
  for (const folder of Object.values(env)) {
    mkdirSync(folder, { recursive: true, mode: 0o700 });
  }
  return { root, env, reports: join(root, 'state', BUNDLE_IDENTIFIER, 'crash-reports') };
}

export function crashReports(context) {
  return group(
    'crash reports and start-up diagnostics',
    async () => {
      const folders = lastingFolders();
      const release = async () => rmSync(folders.root, { recursive: true, force: true });
      return { value: folders, release };
    },
    [
      [
        'SIGSEGV leaves one report in the state folder and still ends the process by it',
        async (folders) => {
          const app = await launchApp({ ...context, name: 'crash-segv', env: folders.env });
          try {
            await app.page(WINDOW_URLS.main);
            process.kill(app.app.pid, 'SIGSEGV');
            const status = await within(
              EXIT_TIMEOUT_MS,
              'the crash to end the process',
              app.app.exited,
            );
            assert.deepEqual(status, { code: null, signal: 'SIGSEGV' });
          } finally {
            await app.close();
          }
          const reports = readdirSync(folders.reports);
          assert.equal(reports.length, 1, `reports: ${reports.join(', ')}`);
          assert.match(reports[0], /^Corvelle-\d+-\d+\.crash$/);
          const text = readFileSync(join(folders.reports, reports[0]), 'utf8');
          assert.match(
            text,
            /^Process: {12}Corvelle \[\d+\]\nVersion: {12}\S+\nException Type: {5}SIGSEGV\n/,
          );
          assert.ok(!text.includes('/'), 'no paths in the report');
        },
      ],
      [
        'the next start summarises it for published builds only, and sends nothing without a key',
        async (folders) => {
          const app = await launchApp({ ...context, name: 'crash-next-start', env: folders.env });
          try {
            const main = await app.page(WINDOW_URLS.main);
            const summary = (buildChannel) =>
              invoke(main, 'get_recent_desktop_crash_summary', { buildChannel });
            const prod = await summary('prod');
            assert.equal(prod.ok, true);
            assert.equal(prod.value?.exceptionType, 'SIGSEGV', JSON.stringify(prod.value));
            assert.equal(prod.value.reportFormat, 'crash');
            assert.equal(prod.value.terminationReason, 'Namespace SIGNAL, Code 11');
            assert.match(prod.value.reportId, /^[0-9a-f]{16}$/);
            const version = await invoke(main, 'plugin:app|version');
            assert.equal(prod.value.crashedAppVersion, version.value);
            const dev = await summary('dev');
            assert.deepEqual(dev, { ok: true, value: null });

            // The page's own start, watched from its beginning.
            const tracked = trackedEvents(main);
            await main.reload();
            await app.page(WINDOW_URLS.main);
            const opened = await poll(CONSOLE_TIMEOUT_MS, '"app_opened" on the console', () =>
              tracked.find((logged) => logged.event === 'app_opened'),
            );
            console.log(`    app_opened: ${JSON.stringify(opened.properties)}`);
            assert.equal(opened.properties.os_name, 'linux');
            assert.equal(opened.properties.architecture, BUILD_ARCHITECTURE);
            assert.ok(Number.isInteger(opened.properties.logical_cpu_count));

            // Answered after the page's own call, which was made at its start.
            await summary('prod');
            const stored = await main.evaluate(
              (key) => window.localStorage.getItem(key),
              LAST_CRASH_KEY,
            );
            assert.equal(stored, null, 'no id stored without analytics');
            assert.deepEqual(
              tracked.filter((logged) => logged.event === 'desktop_previous_crash_summary'),
              [],
            );
          } finally {
            await app.close();
          }
        },
      ],
    ],
  );
}
