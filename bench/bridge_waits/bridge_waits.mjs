// How long the pet window's bridge keeps a cheap command waiting while the application works on
// the disk. The pet page calls get_settings every 10 ms, one call at a time, and times each
// answer on its own clock, under:
//   (a) the main window importing a long video (import_pet_video_path);
//   (c) another process writing and syncing on the same disk in a loop, while the main window
//       changes a setting (set_pet_scale, a settings file write) every 50 ms.
// The goal is at most 50 ms in each.
//
//   (cd tests/e2e && npm ci)          # once: the harness this reuses needs its packages
//   node bench/bridge_waits/bridge_waits.mjs build/bin/corvelle [--video-mib 400] [--seconds 15]
//
// Each measure starts the application under a virtual display with the local back end and the
// identity service's emulator, signs in and makes an account pet active, as a user would.

import { spawn } from 'node:child_process';
import { closeSync, ftruncateSync, mkdtempSync, openSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { parseArgs } from 'node:util';

import { WINDOW_URLS } from '../../tests/e2e/lib/app.mjs';
import { invoke } from '../../tests/e2e/lib/bridge.mjs';
import {
  longestWait,
  startBridgeSampler,
  stopBridgeSampler,
} from '../../tests/e2e/lib/bridge_sampler.mjs';
import { onlyAccountUid } from '../../tests/e2e/lib/identity.mjs';
import { launchWithLocalServices } from '../../tests/e2e/lib/local_services.mjs';
import { click, waitForElement } from '../../tests/e2e/lib/page_elements.mjs';
import { stopAllNow } from '../../tests/e2e/lib/processes.mjs';
import { seedLocalPet } from '../../tests/e2e/lib/settings.mjs';
import { signInWithGoogle } from '../../tests/e2e/lib/stand_in_sign_in.mjs';
import { poll } from '../../tests/e2e/lib/wait.mjs';
import { startXvfb } from '../../tests/e2e/lib/xvfb.mjs';

const { values, positionals } = parseArgs({
  allowPositionals: true,
  options: {
    'video-mib': { type: 'string', default: '400' },
    seconds: { type: 'string', default: '15' },
  },
});
const binary = positionals[0];
if (!binary) {
  console.error(
    'usage: node bench/bridge_waits/bridge_waits.mjs <corvelle binary> [--video-mib N] [--seconds S]',
  );
  process.exit(2);
}
const videoBytes = Number(values['video-mib']) * 1024 * 1024;
const loadMs = Number(values.seconds) * 1000;
const SERVER_ID = 'bench-pet-1';
const WAIT_MS = 20000;

async function call(page, command, args, timeoutMs) {
  const answer = await invoke(page, command, args, timeoutMs);
  if (!answer.ok) {
    throw new Error(`${command}: ${JSON.stringify(answer.value)}`);
  }
  return answer.value;
}

// Signed in, with one account pet active: what import_pet_video_path needs.
async function signedInWithAccountPet({ app, backend, browser, identityUrl }) {
  const main = await app.page(WINDOW_URLS.main);
  await click(main, 'button', /^General settings$/);
  await waitForElement(main, '[role="dialog"] h2', /^Settings$/);
  await signInWithGoogle(main, browser, '.settings-account');
  const uid = await poll(WAIT_MS, 'the account', () =>
    onlyAccountUid(identityUrl).catch(() => undefined),
  );
  const pet = { serverId: SERVER_ID, name: 'Kumo', updatedAt: '2026-12-01T00:00:00Z' };
  await backend.setPets(uid, [pet]);
  await poll(WAIT_MS, "the main window's read of the pets", async () =>
    (await backend.received('/api/pets')).length > 0 ? true : undefined,
  );
  await call(main, 'get_user_pet_cache', { uid });
  await call(main, 'set_user_pets', { uid, pets: [pet] });
  await call(main, 'switch_active_user_pet', { serverId: SERVER_ID });
  return { main, petPage: await app.page(WINDOW_URLS.pet) };
}

function writeLongVideo(path, bytes) {
  const fd = openSync(path, 'w');
  const box = Buffer.alloc(32);
  box.writeUInt32BE(32, 0);
  box.write('ftypisom', 4, 'latin1');
  writeSync(fd, box);
  ftruncateSync(fd, bytes);
  closeSync(fd);
}

function report(label, samples, from, to) {
  const during = longestWait(samples, from, to);
  const span = Number.isFinite(from) ? ` over ${((to - from) / 1000).toFixed(1)} s` : '';
  console.log(`${label}: ${during.count} calls, longest wait ${during.longestMs.toFixed(1)} ms${span}`);
}

async function measureImport(context, scratch) {
  const services = await launchWithLocalServices(context, 'bench-import', {
    beforeStart: seedLocalPet,
  });
  try {
    const { main, petPage } = await signedInWithAccountPet(services);
    const film = join(scratch, 'long-walk.mp4');
    writeLongVideo(film, videoBytes);
    await startBridgeSampler(petPage, 'get_settings', 10);
    await delay(2000);
    const startedAt = Date.now();
    const answer = await call(main, 'import_pet_video_path', { path: film }, 600000);
    const endedAt = Date.now();
    await delay(1000);
    const { samples } = await stopBridgeSampler(petPage);
    report('(a) before the import', samples, -Infinity, startedAt);
    report(
      `(a) during a ${values['video-mib']} MiB import of ${endedAt - startedAt} ms`,
      samples,
      startedAt,
      endedAt,
    );
    rmSync(answer.userPetCache.userPetOverrides[SERVER_ID].petVideoPath, { force: true });
  } finally {
    await services.stop();
  }
}

// Another process: 1 MiB written and synced, again and again, beside the application's files.
function startDiskLoad(folder) {
  const script = `
    const fs = require('node:fs');
    const fd = fs.openSync(${JSON.stringify(join(folder, 'disk-load.bin'))}, 'w');
    const chunk = Buffer.alloc(1024 * 1024, 7);
    for (let i = 0; ; i += 1) {
      fs.writeSync(fd, chunk, 0, chunk.length, (i % 64) * chunk.length);
      fs.fsyncSync(fd);
    }`;
  return spawn(process.execPath, ['-e', script], { stdio: 'ignore' });
}

async function measureUnderDiskLoad(context) {
  const services = await launchWithLocalServices(context, 'bench-disk-load', {
    beforeStart: seedLocalPet,
  });
  let load;
  try {
    const { main, petPage } = await signedInWithAccountPet(services);
    load = startDiskLoad(services.app.root);
    await startBridgeSampler(petPage, 'get_settings', 10);
    const startedAt = Date.now();
    let saves = 0;
    let longestSave = 0;
    while (Date.now() - startedAt < loadMs) {
      const before = performance.now();
      await call(main, 'set_pet_scale', { scale: saves % 2 === 0 ? 0.9 : 1.0 }, 60000);
      longestSave = Math.max(longestSave, performance.now() - before);
      saves += 1;
      await delay(50);
    }
    const endedAt = Date.now();
    const { samples } = await stopBridgeSampler(petPage);
    report('(c) pet page under disk load, main window saving settings', samples, startedAt, endedAt);
    console.log(
      `(c) ${saves} settings saves from the main window, longest answer ${longestSave.toFixed(1)} ms`,
    );
  } finally {
    load?.kill('SIGKILL');
    await services.stop();
  }
}

process.on('exit', stopAllNow);
const logDir = mkdtempSync(join(tmpdir(), 'zorlan-bench-'));
const scratch = mkdtempSync(join(tmpdir(), 'zorlan-bench-film-'));
const xvfb = await startXvfb();
const context = { binary: resolve(binary), display: xvfb.display, logDir, outputDir: logDir };
try {
  await measureImport(context, scratch);
  await measureUnderDiskLoad(context);
} finally {
  await xvfb.stop();
  rmSync(scratch, { recursive: true, force: true });
  rmSync(logDir, { recursive: true, force: true });
}
