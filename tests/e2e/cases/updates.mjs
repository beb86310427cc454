// Updates of an installed application: the test build installed with `cmake --install` into a
// prefix of its own, releases made by scripts/package from the second executable (the next
// version) and offered by the local back end's feed. From the main page, the update check finds
// the release, install_cached_update downloads, verifies and exchanges the installed folder while
// reporting its progress, and a restart brings up the new version from the same path. A release
// signed by another key is refused and the installed version stays. The main window's own
// update flow does the same at launch: it offers the installed version in its dialog and beside
// the pet, relaunches into it from the dialog, and reports a refused release. Last, the flow a
// user follows by hand: a release packaged from the same build at a newer version, offered by
// the local feed because it is the newest it was given.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { setTimeout as delay } from 'node:timers/promises';

import { WINDOW_URLS, attachDevTools, launchApp } from '../lib/app.mjs';
import { startBackend } from '../lib/backend.mjs';
import { invoke } from '../lib/bridge.mjs';
import { buildDirOf, readCmakeCache } from '../lib/build_folder.mjs';
import { click, waitForElement } from '../lib/page_elements.mjs';
import { group } from '../lib/runner.mjs';
import { poll, within } from '../lib/wait.mjs';
import { CONFIG_FOLDER, seedLocalPet } from '../lib/settings.mjs';
import { trackedEvents } from '../lib/tracked_events.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const INSTALL_TIMEOUT_MS = 180000;
const RESTART_TIMEOUT_MS = 60000;
const OTHER_KEY_VERSION = '3.9.0';
const FEED_PATH = /^\/api\/app\/update\//;
const PAYLOAD_PATH = /^\/api\/app\/update-payloads\//;
// The pet window asks the main window for the offer every 30 seconds.
const PET_PROMPT_TIMEOUT_MS = 45000;
// How long a page that has nothing to offer is watched for a prompt.
const NO_PROMPT_WATCH_MS = 5000;

function run(command, args) {
  execFileSync(command, args, { stdio: ['ignore', 'pipe', 'pipe'], maxBuffer: 16 * 1024 * 1024 });
}

// The releases folder: the next version signed with the build's development key, and a later
// one signed with a key of its own, which the build does not trust.
function makeReleases(buildDir, nextVersion) {
  const releases = mkdtempSync(join(tmpdir(), 'zorlan-e2e-releases-'));
  const next = join(buildDir, 'next-version', 'corvelle');
  run(join(ROOT, 'scripts', 'package'), [
    '--version', nextVersion, '--key', join(buildDir, 'update-signing', 'dev.key'),
    '--build', buildDir, '--executable', next, releases,
  ]);
  const otherKey = join(releases, 'other.key');
  run('minisign', ['-G', '-W', '-p', join(releases, 'other.pub'), '-s', otherKey]);
  run(join(ROOT, 'scripts', 'package'), [
    '--version', OTHER_KEY_VERSION, '--key', otherKey, '--build', buildDir,
    '--executable', next, releases,
  ]);
  return releases;
}

function installInto(buildDir) {
  const prefix = mkdtempSync(join(tmpdir(), 'zorlan-e2e-prefix-'));
  run('cmake', ['--install', buildDir, '--prefix', prefix]);
  return prefix;
}

function installedManifest(prefix) {
  return JSON.parse(readFileSync(join(prefix, 'lib', 'corvelle', 'app.json'), 'utf8'));
}

// Runs install_cached_update with a channel of its own and gathers what the channel carried
// before the answer arrived.
async function installWithChannel(page, rid) {
  return within(
    INSTALL_TIMEOUT_MS + 5000,
    'install_cached_update to answer',
    page.evaluate(
      async ({ rid, timeoutMs }) => {
        const bridge = await window.__zorlanBridge;
        const channelId = crypto.randomUUID();
        const messages = [];
        let end = null;
        const onMessage = (id, index, json) => {
          if (id === channelId) messages.push({ index, value: JSON.parse(json) });
        };
        const onEnd = (id, index) => {
          if (id === channelId) end = index;
        };
        bridge.channelMessage.connect(onMessage);
        bridge.channelEnd.connect(onEnd);
        const callId = `e2e-install-${Date.now()}`;
        const answer = await new Promise((resolveAnswer) => {
          const timer = setTimeout(() => resolveAnswer({ timedOut: true }), timeoutMs);
          function onAnswer(id, ok, json) {
            if (id !== callId) return;
            clearTimeout(timer);
            bridge.answered.disconnect(onAnswer);
            resolveAnswer({ ok, value: JSON.parse(json), messagesBefore: messages.length, endBefore: end });
          }
          bridge.answered.connect(onAnswer);
          bridge.invoke(callId, 'install_cached_update', JSON.stringify({ rid, onEvent: { channelId } }));
        });
        bridge.channelMessage.disconnect(onMessage);
        bridge.channelEnd.disconnect(onEnd);
        return { answer, messages, end };
      },
      { rid, timeoutMs: INSTALL_TIMEOUT_MS },
    ),
  );
}

function leftovers(prefix, env) {
  const found = readdirSync(join(prefix, 'lib')).filter((name) => name.startsWith('.corvel-update-'));
  const cacheRoot = join(env.XDG_CACHE_HOME, CONFIG_FOLDER, 'updater-v1');
  const entries = existsSync(cacheRoot) ? readdirSync(cacheRoot) : [];
  return { updateFolders: found, cacheEntries: entries };
}

// The process that the restart started: in the first one's process group, running the
// installed executable.
function restartedProcess(groupId, executable) {
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name) || Number(name) === groupId) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[2]) !== groupId) continue;
      if (readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0')[0] === executable) {
        return Number(name);
      }
    } catch {
      // The process ended while it was being read.
    }
  }
  return undefined;
}

// The main window's own update check runs at launch; the cases that check by hand wait for it
// to have asked the feed, so the two do not meet.
async function launchCheckAsked(backend, before = 0) {
  await poll(RESTART_TIMEOUT_MS, "the main window's launch check", async () => {
    const asked = (await backend.requests()).filter((r) => FEED_PATH.test(r.path)).length;
    return asked > before ? asked : undefined;
  });
  // Its answer is read a moment after the request is logged.
  await delay(1000);
}

// After a restart: the process the restart started, attached to, with its main page.
async function followRestart(app, executable) {
  await within(RESTART_TIMEOUT_MS, 'the first process to exit', app.app.exited);
  await app.disconnect();
  const pid = await poll(RESTART_TIMEOUT_MS, 'the restarted process', () =>
    restartedProcess(app.app.pid, executable),
  );
  const restarted = { app: { pid, exitedAt: undefined, exited: new Promise(() => {}) }, logPath: app.logPath };
  const port = Number(app.env.QTWEBENGINE_REMOTE_DEBUGGING.split(':')[1]);
  await attachDevTools(restarted, port);
  return { restarted, main: await restarted.page(WINDOW_URLS.main) };
}

function payloadSize(releases, version) {
  const record = JSON.parse(readFileSync(join(releases, `${version}.json`), 'utf8'));
  return statSync(join(releases, record.file)).size;
}

async function checkForUpdate(page) {
  const checked = await invoke(page, 'plugin:updater|check', { timeout: 30000 }, 35000);
  assert.equal(checked.ok, true, JSON.stringify(checked.value));
  return checked.value;
}

export function updates(context) {
  return group(
    'verified updates of an installed application',
    async () => {
      const buildDir = buildDirOf(context.binary);
      const cache = readCmakeCache(buildDir);
      const nextVersion = cache?.get('ZORLAN_NEXT_APP_VERSION');
      if (!nextVersion || !existsSync(join(buildDir, 'next-version', 'corvelle'))) {
        throw new Error(`${buildDir} has no second executable (build the corvelle_next target)`);
      }
      const releases = makeReleases(buildDir, nextVersion);
      const backend = await startBackend({ logDir: context.logDir, name: 'backend-updates', releasesDir: releases });
      return {
        value: { ...context, buildDir, nextVersion, releases, backend },
        release: async () => {
          await backend.stop();
          rmSync(releases, { recursive: true, force: true });
        },
      };
    },
    [
      [
        'a release signed by another key is refused and the installed version stays and runs',
        async ({ buildDir, backend, display, logDir }) => {
          const prefix = installInto(buildDir);
          await backend.offerUpdate(null);
          const asked = (await backend.requests()).filter((r) => FEED_PATH.test(r.path)).length;
          const app = await launchApp({ binary: join(prefix, 'bin', 'corvelle'), display, logDir, name: 'update-other-key' });
          try {
            const page = await app.page(WINDOW_URLS.main);
            await launchCheckAsked(backend, asked);
            await backend.offerUpdate(OTHER_KEY_VERSION);
            const offer = await checkForUpdate(page);
            assert.equal(offer.version, OTHER_KEY_VERSION);
            const { answer, messages } = await installWithChannel(page, offer.rid);
            assert.deepEqual({ ok: answer.ok, value: answer.value }, { ok: false, value: 'Signature verification failed' });
            assert.ok(messages.some((m) => m.value.phase === 'verifying'), JSON.stringify(messages));
            assert.ok(!messages.some((m) => ['extracting', 'replacing'].includes(m.value.phase)));
            assert.equal(installedManifest(prefix).version, '3.1.1');
            assert.deepEqual(await invoke(page, 'plugin:app|version'), { ok: true, value: '3.1.1' });
            assert.deepEqual(leftovers(prefix, app.env).updateFolders, []);
          } finally {
            await app.close();
            rmSync(prefix, { recursive: true, force: true });
          }
        },
      ],
      [
        'the next version is found, installed with its progress, and a restart brings it up from the same path',
        async ({ buildDir, nextVersion, backend, display, logDir }) => {
          const prefix = installInto(buildDir);
          await backend.offerUpdate(null);
          const executable = join(prefix, 'lib', 'corvelle', 'corvelle');
          const asked = (await backend.requests()).filter((r) => FEED_PATH.test(r.path)).length;
          const app = await launchApp({ binary: join(prefix, 'bin', 'corvelle'), display, logDir, name: 'update-install' });
          let restarted;
          try {
            const page = await app.page(WINDOW_URLS.main);
            await launchCheckAsked(backend, asked);
            assert.deepEqual(await invoke(page, 'plugin:app|version'), { ok: true, value: '3.1.1' });
            assert.equal(await checkForUpdate(page), null, 'nothing is offered at launch');

            await backend.offerUpdate(nextVersion);
            const offer = await checkForUpdate(page);
            assert.equal(offer.version, nextVersion);
            assert.equal(offer.currentVersion, '3.1.1');
            assert.equal(offer.rawJson.version, nextVersion);
            const { answer, messages, end } = await installWithChannel(page, offer.rid);
            assert.deepEqual({ ok: answer.ok, value: answer.value }, { ok: true, value: null });
            assert.equal(answer.messagesBefore, messages.length, 'every message came before the answer');
            assert.equal(answer.endBefore, messages.length - 1, 'the end marker names the last message');
            assert.deepEqual(messages.map((m) => m.index), messages.map((_, i) => i));
            const phases = messages.map((m) => m.value.phase);
            const firstOther = phases.findIndex((phase) => phase !== 'downloading');
            assert.ok(firstOther >= 3, `downloading before the request, at the answer, after chunks: ${phases}`);
            assert.deepEqual(phases.slice(firstOther), ['verifying', 'extracting', 'replacing']);
            const last = messages[firstOther - 1].value;
            assert.ok(last.total > 0 && last.downloaded === last.total, JSON.stringify(last));
            console.log(`    ${firstOther} downloading messages for ${last.total} bytes`);
            assert.deepEqual(await invoke(page, 'plugin:resources|close', { rid: offer.rid }), { ok: true, value: null });
            assert.deepEqual(await invoke(page, 'plugin:resources|close', { rid: offer.rid }), {
              ok: false,
              value: `The resource id ${offer.rid} is invalid.`,
            });

            assert.equal(installedManifest(prefix).version, nextVersion);
            assert.deepEqual(leftovers(prefix, app.env), { updateFolders: [], cacheEntries: [] });

            // The process ends right after answering: the answer may never reach the page.
            // The page may go before the evaluation returns; the exit below is what counts.
            await page
              .evaluate(async () => {
                const bridge = await window.__zorlanBridge;
                bridge.invoke('e2e-restart', 'plugin:process|restart', '{}');
              })
              .catch(() => {});
            let again;
            ({ restarted, main: again } = await followRestart(app, executable));
            assert.deepEqual(await invoke(again, 'plugin:app|version'), { ok: true, value: nextVersion });
            assert.equal(await checkForUpdate(again), null, 'the running version is not offered again');
          } finally {
            await restarted?.disconnect?.();
            // The restarted process is in the first one's group, which close() ends.
            await app.close();
            rmSync(prefix, { recursive: true, force: true });
          }
        },
      ],
      [
        'an update installed at launch is offered in the main window and beside the pet, and Relaunch Now restarts into it',
        async ({ buildDir, nextVersion, backend, display, logDir, outputDir }) => {
          const prefix = installInto(buildDir);
          await backend.offerUpdate(nextVersion);
          const executable = join(prefix, 'lib', 'corvelle', 'corvelle');
          const app = await launchApp({
            binary: join(prefix, 'bin', 'corvelle'),
            display,
            logDir,
            name: 'update-prompt',
            beforeStart: seedLocalPet,
          });
          let restarted;
          try {
            const main = await app.page(WINDOW_URLS.main);
            await main.waitForFunction(
              () => document.querySelector('[role="alertdialog"] h2')?.textContent === 'A new version is ready',
              null,
              { timeout: INSTALL_TIMEOUT_MS, polling: 250 },
            );
            assert.equal(installedManifest(prefix).version, nextVersion);
            const shot = join(outputDir, 'update-ready-main.png');
            await main.screenshot({ path: shot });
            console.log(`    screenshot: ${shot}`);

            const pet = await app.page(WINDOW_URLS.pet);
            await pet.waitForFunction(
              () => document.querySelector('.pet-update-button')?.textContent === 'Relaunch to update Go!',
              null,
              { timeout: PET_PROMPT_TIMEOUT_MS, polling: 250 },
            );
            const petShot = join(outputDir, 'update-ready-pet.png');
            await pet.screenshot({ path: petShot });
            console.log(`    screenshot: ${petShot}`);

            // The page may go before the click's answer returns; the exit is what counts.
            await click(main, '[role="alertdialog"] button', /^Relaunch Now$/).catch(() => {});
            let again;
            ({ restarted, main: again } = await followRestart(app, executable));
            assert.deepEqual(await invoke(again, 'plugin:app|version'), { ok: true, value: nextVersion });
            await waitForElement(again, 'main, [data-view]');
            await delay(NO_PROMPT_WATCH_MS);
            assert.equal(await again.$('[role="alertdialog"]'), null, 'no prompt after the relaunch');
            assert.equal(
              await again.evaluate(() => localStorage.getItem('corvel-update-attempt-v1')),
              null,
              'no attempt record is left',
            );
          } finally {
            await restarted?.disconnect?.();
            await app.close();
            rmSync(prefix, { recursive: true, force: true });
          }
        },
      ],
      [
        'a release signed by another key found at launch is reported as signature_invalid, offers nothing and 3.1.1 keeps running',
        async ({ buildDir, releases, backend, display, logDir }) => {
          const prefix = installInto(buildDir);
          // Trickled over about five seconds, so the page's console is followed before it fails.
          const pace = Math.max(1, Math.ceil(payloadSize(releases, OTHER_KEY_VERSION) / 5));
          await backend.offerUpdate(OTHER_KEY_VERSION, { bytesPerSecond: pace });
          const app = await launchApp({ binary: join(prefix, 'bin', 'corvelle'), display, logDir, name: 'update-refused' });
          try {
            const main = await app.page(WINDOW_URLS.main);
            const tracked = trackedEvents(main);
            const failed = await poll(INSTALL_TIMEOUT_MS, 'the update_failed event', () =>
              tracked.find((event) => event.event === 'update_failed'),
            );
            assert.deepEqual(
              {
                code: failed.properties.error_code,
                version: failed.properties.target_version,
                stage: failed.properties.stage,
                trigger: failed.properties.trigger,
              },
              { code: 'signature_invalid', version: OTHER_KEY_VERSION, stage: 'verify', trigger: 'launch' },
            );
            await delay(NO_PROMPT_WATCH_MS);
            assert.equal(await main.$('[role="alertdialog"]'), null, 'no prompt for a refused release');
            assert.equal(installedManifest(prefix).version, '3.1.1');
            assert.deepEqual(await invoke(main, 'plugin:app|version'), { ok: true, value: '3.1.1' });
          } finally {
            await backend.offerUpdate(null);
            await app.close();
            rmSync(prefix, { recursive: true, force: true });
          }
        },
      ],
    ],
  );
}

// The next minor version after the build's own, made from the same build (no second
// executable): the version the application reports is the one its installed folder names.
function newerVersionThan(version) {
  const [major, minor] = version.split('.').map(Number);
  return `${major}.${minor + 1}.0`;
}

export function updatesFromTheNewestRelease(context) {
  return group(
    'updates the local feed offers by itself',
    async () => {
      const buildDir = buildDirOf(context.binary);
      const builtVersion = readCmakeCache(buildDir)?.get('ZORLAN_APP_VERSION');
      if (!builtVersion) {
        throw new Error(`${buildDir} names no application version`);
      }
      const newest = newerVersionThan(builtVersion);
      const releases = mkdtempSync(join(tmpdir(), 'zorlan-e2e-releases-'));
      run(join(ROOT, 'scripts', 'package'), [
        '--version', newest, '--key', join(buildDir, 'update-signing', 'dev.key'),
        '--build', buildDir, releases,
      ]);
      // No offer is chosen: the feed offers the newest release newer than the asking copy.
      const backend = await startBackend({ logDir: context.logDir, name: 'backend-updates-newest', releasesDir: releases });
      return {
        value: { ...context, buildDir, builtVersion, newest, backend },
        release: async () => {
          await backend.stop();
          rmSync(releases, { recursive: true, force: true });
        },
      };
    },
    [
      [
        'the newest release is installed at launch, and after Relaunch Now the copy reports it and is offered nothing',
        async ({ buildDir, builtVersion, newest, backend, display, logDir, outputDir }) => {
          const prefix = installInto(buildDir);
          const executable = join(prefix, 'lib', 'corvelle', 'corvelle');
          const app = await launchApp({
            binary: join(prefix, 'bin', 'corvelle'),
            display,
            logDir,
            name: 'update-newest',
            beforeStart: seedLocalPet,
          });
          let restarted;
          try {
            const main = await app.page(WINDOW_URLS.main);
            assert.deepEqual(await invoke(main, 'plugin:app|version'), { ok: true, value: builtVersion });
            await main.waitForFunction(
              () => document.querySelector('[role="alertdialog"] h2')?.textContent === 'A new version is ready',
              null,
              { timeout: INSTALL_TIMEOUT_MS, polling: 250 },
            );
            assert.equal(installedManifest(prefix).version, newest);
            const before = await backend.requests();
            const feedAsked = before.filter((r) => FEED_PATH.test(r.path)).length;
            const payloads = before.filter((r) => PAYLOAD_PATH.test(r.path)).length;
            assert.ok(payloads > 0, 'the release was downloaded once');

            await click(main, '[role="alertdialog"] button', /^Relaunch Now$/).catch(() => {});
            let again;
            ({ restarted, main: again } = await followRestart(app, executable));
            assert.deepEqual(await invoke(again, 'plugin:app|version'), { ok: true, value: newest });
            // The relaunched copy asks the feed at its own version, and the feed has nothing newer.
            await launchCheckAsked(backend, feedAsked);
            const after = await backend.requests();
            const asked = after.filter((r) => FEED_PATH.test(r.path)).slice(feedAsked);
            assert.ok(asked.every((r) => r.path.endsWith(`/${newest}`)), JSON.stringify(asked.map((r) => r.path)));
            assert.equal(await checkForUpdate(again), null, 'the installed release is not offered again');
            await waitForElement(again, 'main, [data-view]');
            await delay(NO_PROMPT_WATCH_MS);
            assert.equal(await again.$('[role="alertdialog"]'), null, 'no prompt after the relaunch');
            const shot = join(outputDir, 'update-newest-relaunched.png');
            await again.screenshot({ path: shot });
            console.log(`    screenshot: ${shot}`);
            assert.equal(
              (await backend.requests()).filter((r) => PAYLOAD_PATH.test(r.path)).length,
              payloads,
              'nothing is downloaded again',
            );
          } finally {
            await restarted?.disconnect?.();
            await app.close();
            rmSync(prefix, { recursive: true, force: true });
          }
        },
      ],
    ],
  );
}
