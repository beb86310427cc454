// Work left under way while the application quits, and what it leaves on disk: pet asset
// downloads started and not awaited, the keying program's run, and the state files.

import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { processTree } from '../../../bench/lib/process_tree.mjs';
import { invoke } from './bridge.mjs';
import { CONFIG_FOLDER } from './settings.mjs';

// Started and left running: its answer is not awaited, and a refusal is expected at quit.
export function startPetAssetDownload(page, { url, slot, kind, operationId, timeoutMs = 120000 }) {
  invoke(
    page,
    'cache_remote_pet_asset',
    {
      accountUid: null,
      petId: 'mochi',
      url,
      kind,
      operationId,
      slot,
      extension: kind === 'pose_image' ? 'png' : 'mp4',
      version: 1,
    },
    timeoutMs,
  ).catch(() => {});
}

// Whether the application has a keying program (ffmpeg) running below it.
export function keyingUnderWay(pid) {
  return processTree(pid).some((child) => {
    try {
      return readFileSync(`/proc/${child}/cmdline`, 'utf8').split('\0')[0].endsWith('ffmpeg');
    } catch {
      return false;
    }
  });
}

// Every JSON file the application keeps in its configuration and data folders (the web
// engine's own storage aside).
export function stateFiles(env) {
  const files = [];
  for (const root of [env.XDG_CONFIG_HOME, env.XDG_DATA_HOME].map((base) => join(base, CONFIG_FOLDER))) {
    const pending = [root];
    while (pending.length > 0) {
      const folder = pending.pop();
      let entries = [];
      try {
        entries = readdirSync(folder, { withFileTypes: true });
      } catch {
        continue;
      }
      for (const entry of entries) {
        const path = join(folder, entry.name);
        if (entry.isDirectory() && entry.name !== 'webview') {
          pending.push(path);
        } else if (entry.isFile() && entry.name.endsWith('.json')) {
          files.push(path);
        }
      }
    }
  }
  return files;
}

// The state files that do not parse as JSON.
export function brokenStateFiles(files) {
  return files.filter((path) => {
    try {
      JSON.parse(readFileSync(path, 'utf8'));
      return false;
    } catch {
      return true;
    }
  });
}
