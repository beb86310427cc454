// The accounts the emulator keeps between runs, in a data folder: the CLI imports the saved
// export when it starts and exports again when it stops. The CLI writes an export in steps (it
// removes the target, then moves or, across file systems, copies its own temporary export
// there), so a stop cut short can leave half of one. It therefore exports beside the saved
// export, and only a complete export replaces it.
import { mkdir, readFile, rename, rm, stat } from 'node:fs/promises';
import { join } from 'node:path';

/** The export the next start imports. */
const SAVED = 'export';
/** Where the CLI exports on exit. */
const INCOMING = 'export.incoming';
/** The saved export for the moment the incoming one takes its place. */
const PREVIOUS = 'export.previous';

const METADATA_FILE = 'firebase-export-metadata.json';

/**
 * Settles the folder after the previous run, however that ended, and answers the CLI's data
 * options: the export to import (none on a first start) with the uids of its accounts, and
 * where to export on exit.
 * @param {string} folder
 * @param {(message: string) => void} report
 * @returns {Promise<{importFolder: string | undefined, uids: string[], exportFolder: string}>}
 */
export async function prepareSavedAccounts(folder, report) {
  await mkdir(folder, { recursive: true });
  await adoptIncomingExport(folder, report);
  const saved = join(folder, SAVED);
  const exportFolder = join(folder, INCOMING);
  if (!(await exists(saved))) return { importFolder: undefined, uids: [], exportFolder };
  const read = await readExport(saved);
  if (typeof read !== 'string') return { importFolder: saved, uids: read.uids, exportFolder };
  // The CLI would refuse to start with it; kept for a person to look at, never deleted.
  const aside = join(folder, `${SAVED}.unreadable-${Date.now()}`);
  await rename(saved, aside);
  report(`the saved accounts cannot be read (${read}); they are kept in ${aside} and the emulator starts without accounts`);
  return { importFolder: undefined, uids: [], exportFolder };
}

/**
 * Makes a complete export on exit the saved one and drops an incomplete one. Answers whether
 * the saved export was replaced.
 * @param {string} folder
 * @param {(message: string) => void} report
 */
export async function adoptIncomingExport(folder, report) {
  const saved = join(folder, SAVED);
  const incoming = join(folder, INCOMING);
  const previous = join(folder, PREVIOUS);
  // Cut short between the two renames below: the previous export is the saved one.
  if (!(await exists(saved)) && (await exists(previous))) await rename(previous, saved);
  await rm(previous, { recursive: true, force: true });
  if (!(await exists(incoming))) return false;
  const read = await readExport(incoming);
  if (typeof read === 'string') {
    report(`the export on exit is incomplete (${read}); the accounts saved before it stay`);
    await rm(incoming, { recursive: true, force: true });
    return false;
  }
  if (await exists(saved)) await rename(saved, previous);
  await rename(incoming, saved);
  await rm(previous, { recursive: true, force: true });
  return true;
}

/**
 * The uids of a complete Auth export's accounts, or what keeps `folder` from being one: the
 * metadata and the Auth files it names must all be there and be whole JSON documents.
 * @param {string} folder
 * @returns {Promise<{uids: string[]} | string>}
 */
async function readExport(folder) {
  /** @type {unknown} */
  let metadata;
  try {
    metadata = await readJson(join(folder, METADATA_FILE));
  } catch (error) {
    return `${METADATA_FILE}: ${/** @type {Error} */ (error).message}`;
  }
  const authPath = /** @type {{auth?: {path?: unknown}}} */ (metadata)?.auth?.path;
  if (typeof authPath !== 'string' || authPath === '') return `${METADATA_FILE} names no Auth export`;
  /** @type {Record<string, unknown>[]} */
  const documents = [];
  for (const file of ['accounts.json', 'config.json']) {
    try {
      documents.push(await readJson(join(folder, authPath, file)));
    } catch (error) {
      return `${authPath}/${file}: ${/** @type {Error} */ (error).message}`;
    }
  }
  const users = documents[0].users ?? [];
  if (!Array.isArray(users) || !users.every((user) => typeof user?.localId === 'string')) {
    return `${authPath}/accounts.json: the accounts have no uids`;
  }
  return { uids: users.map((user) => user.localId) };
}

/** @param {string} file */
async function readJson(file) {
  const value = JSON.parse(await readFile(file, 'utf8'));
  if (typeof value !== 'object' || value === null || Array.isArray(value)) throw new Error('not a JSON object');
  return value;
}

/** @param {string} path */
async function exists(path) {
  try {
    await stat(path);
    return true;
  } catch (error) {
    if (/** @type {NodeJS.ErrnoException} */ (error).code === 'ENOENT') return false;
    throw error;
  }
}
