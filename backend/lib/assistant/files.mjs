import { createHash, randomBytes, randomUUID } from 'node:crypto';

/**
 * @typedef {{uid: string, fileId: string, versionId: string, sha256: string, displayName: string, mediaType: string, bytes: Buffer}} AssistantFile
 */

export const SHARE_LIFETIME_MS = 7 * 24 * 3600_000;

/** The assistant's files per account, and the share links made for them. */
export class AssistantFiles {
  /** @param {{now: () => number}} options */
  constructor({ now }) {
    this.now = now;
    /** @type {Map<string, AssistantFile>} */
    this.files = new Map();
    /** @type {Map<string, {file: AssistantFile, expiresAt: number}>} */
    this.shares = new Map();
  }

  /** @param {string} uid @param {{displayName: string, mediaType: string, text: string}} content */
  add(uid, { displayName, mediaType, text }) {
    const bytes = Buffer.from(text, 'utf8');
    /** @type {AssistantFile} */
    const file = {
      uid,
      fileId: randomUUID(),
      versionId: randomUUID(),
      sha256: createHash('sha256').update(bytes).digest('hex'),
      displayName,
      mediaType,
      bytes,
    };
    this.files.set(`${file.fileId}/${file.versionId}`, file);
    return file;
  }

  /** @param {AssistantFile} file */
  static downloadPath(file) {
    return `/api/assistant/v2/files/${file.fileId}/versions/${file.versionId}/download?sha256=${file.sha256}`;
  }

  /** The account's file of that version and hash, if it has one. @param {string} uid @param {string} fileId @param {string} versionId @param {unknown} sha256 */
  find(uid, fileId, versionId, sha256) {
    const file = this.files.get(`${fileId}/${versionId}`);
    return file !== undefined && file.uid === uid && file.sha256 === sha256 ? file : undefined;
  }

  /** @param {AssistantFile} file */
  share(file) {
    const token = randomBytes(18).toString('base64url');
    const expiresAt = this.now() + SHARE_LIFETIME_MS;
    this.shares.set(token, { file, expiresAt });
    return { token, expiresAt: new Date(expiresAt).toISOString() };
  }

  /** @param {string} token */
  shared(token) {
    const share = this.shares.get(token);
    return share !== undefined && share.expiresAt > this.now() ? share.file : undefined;
  }

  /** What "X-Assistant-File" carries. @param {AssistantFile} file */
  static header(file) {
    return encodeURIComponent(JSON.stringify({
      fileRef: { fileId: file.fileId, versionId: file.versionId, sha256: file.sha256 },
      displayName: file.displayName,
      mediaType: file.mediaType,
      byteLength: file.bytes.length,
    }));
  }

  reset() {
    this.files.clear();
    this.shares.clear();
  }
}
