// The details the share error panel shows and copies.
import { describeShareLinkError, ShareLinkError } from '../ask/api/shareLink';

function cause(error: unknown): string {
  return error instanceof Error ? `${error.name}: ${error.message}` : String(error);
}

export function shareFailureDetails(error: unknown, now: Date = new Date()): string {
  if (error instanceof ShareLinkError) {
    return describeShareLinkError(error, now);
  }
  return ['stage: unknown', `cause: ${cause(error)}`].join('\n');
}

export function clipboardFailureDetails(link: string, error: unknown): string {
  return ['stage: clipboard', `link: ${link}`, `cause: ${cause(error)}`].join('\n');
}
