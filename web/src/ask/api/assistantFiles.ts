// The assistant's files: fetching one with its checks, and saving bytes through the desktop's
// save panel (or the browser's download outside the application).
import { z } from 'zod';

import { apiFetch, authorizedFetch, type TokenSource } from '../../frame/api';
import { base64Of } from '../../frame/encoding/base64';

export const DOWNLOAD_PATH =
  /^\/api\/assistant\/v2\/files\/([A-Za-z0-9._~%-]+)\/versions\/([A-Za-z0-9._~%-]+)\/download\?sha256=([0-9a-f]{64})$/;
export const MAX_FILE_BYTES = 20 * 1024 * 1024;
const BODY_EXCERPT = 500;

export const FILE_ERRORS = {
  unavailable: 'File download unavailable.',
  metadata: 'Invalid file metadata.',
  mismatch: 'File version mismatch.',
  size: 'Invalid file size.',
  verification: 'File verification failed.',
  account: 'Account changed.',
} as const;

export class AssistantFileError extends Error {
  readonly detail: string | null;

  constructor(message: string, detail: string | null = null) {
    super(message);
    this.name = 'AssistantFileError';
    this.detail = detail;
  }
}

const fileMetadataSchema = z.strictObject({
  fileRef: z.strictObject({
    fileId: z.string().min(1),
    versionId: z.string().min(1),
    sha256: z.string().regex(/^[0-9a-f]{64}$/),
  }),
  displayName: z.string().min(1).max(255),
  mediaType: z.string().min(1).max(128),
  byteLength: z.number().int().positive().max(MAX_FILE_BYTES),
});
export type AssistantFileMetadata = z.infer<typeof fileMetadataSchema>;

export interface AssistantFile extends AssistantFileMetadata {
  bytes: Uint8Array;
}

export interface FileFetchDeps {
  tokens: TokenSource;
  headers: () => Promise<Record<string, string>>;
  // The signed-in account now, or null.
  account(): string | null;
}

function readMetadata(header: string | null): AssistantFileMetadata {
  try {
    return fileMetadataSchema.parse(JSON.parse(decodeURIComponent(header ?? '')));
  } catch {
    throw new AssistantFileError(FILE_ERRORS.metadata);
  }
}

async function readBody(response: Response, byteLength: number): Promise<Uint8Array> {
  const bytes = new Uint8Array(byteLength);
  let length = 0;
  const reader = response.body?.getReader();
  for (;;) {
    const chunk = reader === undefined ? { done: true as const, value: undefined } : await reader.read();
    if (chunk.done) {
      break;
    }
    if (length + chunk.value.length > byteLength) {
      await reader?.cancel();
      throw new AssistantFileError(FILE_ERRORS.size);
    }
    bytes.set(chunk.value, length);
    length += chunk.value.length;
  }
  if (length !== byteLength) {
    throw new AssistantFileError(FILE_ERRORS.verification);
  }
  return bytes;
}

async function sha256Of(bytes: Uint8Array): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes as Uint8Array<ArrayBuffer>));
  return [...digest].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

export async function fetchAssistantFile(path: string, deps: FileFetchDeps): Promise<AssistantFile> {
  const account = deps.account();
  const match = DOWNLOAD_PATH.exec(path);
  if (account === null || match === null) {
    throw new AssistantFileError(FILE_ERRORS.unavailable);
  }
  const [, fileId, versionId, sha256] = match;
  const headers = await deps.headers();
  const response = await authorizedFetch(deps.tokens, (token) =>
    apiFetch(path, { headers: { ...headers, Authorization: `Bearer ${token}` }, redirect: 'error' }),
  );
  if (!response.ok) {
    const body = await response.text().catch(() => '');
    throw new AssistantFileError(FILE_ERRORS.unavailable, `${response.status} ${body.slice(0, BODY_EXCERPT)}`);
  }
  const metadata = readMetadata(response.headers.get('X-Assistant-File'));
  const asked = { fileId: decodeURIComponent(fileId), versionId: decodeURIComponent(versionId), sha256 };
  if (
    metadata.fileRef.fileId !== asked.fileId ||
    metadata.fileRef.versionId !== asked.versionId ||
    metadata.fileRef.sha256 !== asked.sha256
  ) {
    throw new AssistantFileError(FILE_ERRORS.mismatch);
  }
  const bytes = await readBody(response, metadata.byteLength);
  if ((await sha256Of(bytes)) !== sha256) {
    throw new AssistantFileError(FILE_ERRORS.verification);
  }
  if (deps.account() !== account) {
    throw new AssistantFileError(FILE_ERRORS.account);
  }
  return { ...metadata, bytes };
}

export type SaveOutcome = { status: 'saved'; path: string } | { status: 'cancelled' };

export interface SaveDeps {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  // Inside the desktop application (the save panel), or a plain browser (a download).
  desktop: boolean;
  document?: Pick<Document, 'createElement' | 'body'>;
}

// A browser download's name: no path separators or line breaks.
export function browserDownloadName(name: string): string {
  return name.replace(/[/\\\r\n]/g, '_');
}

export async function saveAssistantBytes(
  name: string,
  bytes: Uint8Array,
  mediaType: string,
  deps: SaveDeps,
): Promise<SaveOutcome> {
  if (deps.desktop) {
    const path = await deps.invoke('save_assistant_download', { name, dataBase64: base64Of(bytes) });
    if (path === null) {
      return { status: 'cancelled' };
    }
    if (typeof path !== 'string') {
      throw new Error('save_assistant_download answered no path');
    }
    return { status: 'saved', path };
  }
  const document = deps.document ?? window.document;
  const url = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: mediaType }));
  try {
    const link = document.createElement('a');
    link.href = url;
    link.download = browserDownloadName(name);
    document.body.append(link);
    link.click();
    link.remove();
  } finally {
    URL.revokeObjectURL(url);
  }
  return { status: 'saved', path: browserDownloadName(name) };
}
