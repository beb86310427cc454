import { open, readFile, rename, unlink } from 'node:fs/promises';
import { randomBytes } from 'node:crypto';
import { basename, dirname, join } from 'node:path';

/**
 * The parsed contents of a JSON file, or undefined when the file does not exist.
 * Any other failure (unreadable, not JSON) is thrown: starting over from nothing
 * would overwrite the data on the next save.
 * @param {string} file
 */
export async function readJsonFile(file) {
  let text;
  try {
    text = await readFile(file, 'utf8');
  } catch (error) {
    if (/** @type {NodeJS.ErrnoException} */ (error).code === 'ENOENT') return undefined;
    throw error;
  }
  return JSON.parse(text);
}

/**
 * Replaces a file's contents so that a crash leaves either the old or the new
 * text, never a mix: write a temporary file beside it, flush it, rename it over.
 * @param {string} file
 * @param {string} text
 */
export async function writeFileAtomic(file, text) {
  const temporary = join(dirname(file), `.${basename(file)}.${process.pid}.${randomBytes(6).toString('hex')}.tmp`);
  try {
    const handle = await open(temporary, 'wx', 0o600);
    try {
      await handle.writeFile(text, 'utf8');
      await handle.sync();
    } finally {
      await handle.close();
    }
    await rename(temporary, file);
  } catch (error) {
    await unlink(temporary).catch(() => {});
    throw error;
  }
}
