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

export async function runLinkAction(services: ReportServices, action: LinkAction): Promise<LinkOutcome> {
  if (action.kind === 'error') {
    return 'unsupported';
  }
  // A report's script cannot open or save anything without the user's own click.
  if (!services.userActive()) {
    return null;
  }
  try {
    if (action.kind === 'open') {
      await services.invoke('open_external_url', { url: action.url });
    } else {
      await saveBytes(services, action.name, action.bytes, 'application/octet-stream');
    }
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
