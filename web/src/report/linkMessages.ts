// The messages the report frame sends, checked again on the page's side before anything acts.
export const LINK_CHANNEL = 'corvel-report-link-v1';
export const LOCALE_CHANNEL = 'corvel-report-locale-v1';
export const DOCUMENT_CHANNEL = 'corvel-report-document-v1';
export const MAX_DOWNLOAD_BYTES = 20 * 1024 * 1024;
const MAX_NAME_LENGTH = 200;
const MAX_ERROR_LENGTH = 300;

export type LinkAction =
  | { kind: 'open'; url: string }
  | { kind: 'download'; name: string; bytes: Uint8Array }
  | { kind: 'error'; message: string };

// An http, https or mailto address without a user name or password, normalized; else null.
export function openableUrl(text: string): string | null {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (!['http:', 'https:', 'mailto:'].includes(url.protocol) || url.username !== '' || url.password !== '') {
    return null;
  }
  return url.href;
}

// The last path component, without control characters, at most 200 characters; else "download".
export function downloadName(name: string): string {
  const last = name.split(/[/\\]/).at(-1) ?? '';
  // eslint-disable-next-line no-control-regex
  const clean = last.replace(/[\u0000-\u001f]/g, '').slice(0, MAX_NAME_LENGTH);
  return clean === '' ? 'download' : clean;
}

function record(data: unknown): Record<string, unknown> | null {
  return typeof data === 'object' && data !== null && !Array.isArray(data) ? (data as Record<string, unknown>) : null;
}

// The action a message from the frame asks for, or null when it is to be dropped.
export function readLinkMessage(data: unknown): LinkAction | null {
  const message = record(data);
  if (message?.channel !== LINK_CHANNEL) {
    return null;
  }
  switch (message.kind) {
    case 'open': {
      const url = typeof message.url === 'string' ? openableUrl(message.url) : null;
      return url === null ? null : { kind: 'open', url };
    }
    case 'download': {
      const { name, bytes } = message;
      if (typeof name !== 'string' || !(bytes instanceof ArrayBuffer) || bytes.byteLength > MAX_DOWNLOAD_BYTES) {
        return null;
      }
      return { kind: 'download', name: downloadName(name), bytes: new Uint8Array(bytes) };
    }
    case 'error':
      return typeof message.message === 'string'
        ? { kind: 'error', message: message.message.slice(0, MAX_ERROR_LENGTH) }
        : null;
    default:
      return null;
  }
}
