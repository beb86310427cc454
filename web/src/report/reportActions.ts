// What the page's buttons and the frame's links do, apart from the screen: each action takes
// the services it calls, so tests can run it without the desktop.
import { saveAssistantBytes, type SaveOutcome } from '../ask/api/assistantFiles';
import { createAssistantFileShareLink } from '../ask/api/shareLink';
import { accountTokenSource } from '../frame/api';
import { invoke } from '../frame/bridge';
import type { LinkAction } from './linkMessages';
import { clipboardFailureDetails, shareFailureDetails } from './shareDetails';

export interface ReportServices {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  shareLink(sourcePath: string, accountId: string): Promise<{ url: string }>;
  // Whether the page has the user's activation now.
  userActive(): boolean;
}

export const desktopReportServices: ReportServices = {
  invoke: (command, args) => invoke(command, args),
  shareLink: (sourcePath, accountId) => createAssistantFileShareLink(sourcePath, accountTokenSource(accountId)),
  userActive: () => navigator.userActivation?.isActive ?? false,
};

export function saveBytes(
  services: ReportServices,
  name: string,
  bytes: Uint8Array,
  mediaType: string,
): Promise<SaveOutcome> {
  return saveAssistantBytes(name, bytes, mediaType, { invoke: services.invoke, desktop: true });
}

// "unsupported" and "failed" name the line the page shows; null shows none.
export type LinkOutcome = 'unsupported' | 'failed' | null;

// What a message from the frame leads to: a line, or an address for the user to confirm. An
// address is never opened from the frame's word alone: the frame's script may send any address
// on any click inside it, so the page shows the address and opens it only when the user
// chooses Open on the page itself (openConfirmedLink).
export type LinkStep = { line: LinkOutcome } | { confirm: string };

export async function runLinkAction(services: ReportServices, action: LinkAction): Promise<LinkStep> {
  if (action.kind === 'error') {
    return { line: 'unsupported' };
  }
  // A report's script cannot ask for anything without the user's own click.
  if (!services.userActive()) {
    return { line: null };
  }
  if (action.kind === 'open') {
    return { confirm: action.url };
  }
  try {
    await saveBytes(services, action.name, action.bytes, 'application/octet-stream');
    return { line: null };
  } catch {
    return { line: 'failed' };
  }
}

// The address the user confirmed on the page.
export async function openConfirmedLink(services: ReportServices, url: string): Promise<LinkOutcome> {
  try {
    await services.invoke('open_external_url', { url });
    return null;
  } catch {
    return 'failed';
  }
}

export type ShareResult = { ok: true } | { ok: false; details: string };

export async function shareReport(
  services: ReportServices,
  sourcePath: string,
  accountId: string,
): Promise<ShareResult> {
  let link: string;
  try {
    link = (await services.shareLink(sourcePath, accountId)).url;
  } catch (error) {
    return { ok: false, details: shareFailureDetails(error) };
  }
  try {
    await services.invoke('device_clipboard_write', { args: { text: link } });
  } catch (error) {
    return { ok: false, details: clipboardFailureDetails(link, error) };
  }
  return { ok: true };
}
