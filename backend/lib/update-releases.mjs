import { createHash } from 'node:crypto';
import { readFile, readdir } from 'node:fs/promises';
import { join } from 'node:path';

const FILE_NAME = /^[A-Za-z0-9][A-Za-z0-9._-]*$/;

/**
 * @typedef {object} ReleaseRecord what the packaging writes beside each payload, as "{version}.json"
 * @property {string} version
 * @property {string} file the payload's file name in the same folder
 * @property {string} signature Base64 of the .minisig text
 * @property {string} [date]
 * @property {string} [notes]
 */

/**
 * @typedef {object} PayloadFaults how the payload answer misbehaves, set by a test
 * @property {number} [dropAfter] the connection is cut after this many body bytes
 * @property {boolean} [noLength] the body is sent without Content-Length
 * @property {boolean} [weakEtag]
 * @property {boolean} [ignoreRange] a ranged request gets the whole payload (200)
 * @property {boolean} [wrongContentRange] a 206 names a range starting one byte early
 * @property {string} [contentEncoding] sent as Content-Encoding (the bytes are not encoded)
 * @property {number} [bytesPerSecond] the body trickles at this pace
 */

/** What the feed offers until a test chooses: the newest release newer than the asking copy. */
export const NEWEST = 'newest';

/**
 * Orders two versions of three numbers; a version that is not three numbers sorts first.
 * @param {string} a
 * @param {string} b
 */
export function compareVersions(a, b) {
  const parts = (version) => (/^\d+\.\d+\.\d+$/.test(version) ? version.split('.').map(Number) : [-1, -1, -1]);
  const [left, right] = [parts(a), parts(b)];
  for (let i = 0; i < 3; i += 1) {
    if (left[i] !== right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

/** The releases a folder holds, which one the feed offers, and the faults a test asked for. */
export class UpdateReleases {
  /** @param {string | undefined} folder */
  constructor(folder) {
    this.folder = folder;
    this.reset();
  }

  reset() {
    /** @type {string | null} a version, NEWEST, or null for nothing */
    this.offeredVersion = NEWEST;
    /** @type {number | null} */
    this.feedStatus = null;
    /** @type {PayloadFaults} */
    this.faults = {};
  }

  /** @returns {Promise<ReleaseRecord[]>} */
  async records() {
    if (this.folder === undefined) return [];
    const names = (await readdir(this.folder)).filter((name) => name.endsWith('.json'));
    const records = [];
    for (const name of names) {
      const record = JSON.parse(await readFile(join(this.folder, name), 'utf8'));
      if (typeof record.version === 'string' && typeof record.file === 'string'
          && FILE_NAME.test(record.file) && typeof record.signature === 'string') {
        records.push(record);
      }
    }
    return records;
  }

  /**
   * The release offered to a copy at `current`: the one a test chose, or else the newest one
   * newer than `current`, so a copy that installed it is offered nothing.
   * @param {string} current
   * @returns {Promise<ReleaseRecord | undefined>}
   */
  async offered(current) {
    if (this.offeredVersion === null) return undefined;
    const records = await this.records();
    if (this.offeredVersion !== NEWEST) {
      return records.find((record) => record.version === this.offeredVersion);
    }
    return records
      .filter((record) => compareVersions(record.version, current) > 0)
      .reduce((newest, record) => (newest === undefined || compareVersions(record.version, newest.version) > 0 ? record : newest), undefined);
  }

  /**
   * The payload bytes of a listed release and their strong entity tag; only files a record
   * names are served, so no request can reach another file of the folder.
   * @param {string} file
   */
  async payload(file) {
    const record = (await this.records()).find((candidate) => candidate.file === file);
    if (record === undefined || this.folder === undefined) return undefined;
    const bytes = await readFile(join(this.folder, record.file));
    const etag = `"${createHash('sha256').update(bytes).digest('hex').slice(0, 32)}"`;
    return { bytes, etag };
  }
}
