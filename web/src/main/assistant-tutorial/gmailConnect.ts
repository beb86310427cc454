// Connecting Gmail from the prelude: the connect link opens in the browser, then the status is
// asked every 1.5 s until it says connected, for at most two minutes.
import { type GmailAttemptResult } from '../../frame/analytics/superpower';
import { makeUiMessage, MessageError } from '../../frame/i18n';
import type { GmailConnection } from '../../settings/gmailConnector';

export const GMAIL_POLL_MS = 1500;
export const GMAIL_CONNECT_LIMIT_MS = 120_000;
export const CONNECTION_CANCELLED = 'Tutorial connection cancelled';
export const GMAIL_TIMEOUT_TEXT = 'assistantUpdate.tutorialGmailTimeout';

export interface GmailConnectDeps {
  readConnection(signal: AbortSignal): Promise<GmailConnection>;
  requestConnectLink(signal: AbortSignal): Promise<string>;
  openLink(url: string): Promise<void>;
  // Starts the attempt's analytics; the answer reports how it ended.
  startAttempt(): (result: GmailAttemptResult) => void;
  now(): number;
}

function pause(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal.aborted) {
      reject(new Error(CONNECTION_CANCELLED));
      return;
    }
    const timer = setTimeout(() => {
      signal.removeEventListener('abort', onAbort);
      resolve();
    }, ms);
    const onAbort = () => {
      clearTimeout(timer);
      reject(new Error(CONNECTION_CANCELLED));
    };
    signal.addEventListener('abort', onAbort, { once: true });
  });
}

function cancelled(): never {
  throw new Error(CONNECTION_CANCELLED);
}

// Resolves once Gmail says connected. Cancelling (the signal) rejects with
// CONNECTION_CANCELLED, running out of time with the time-out text, anything else with its error.
export async function connectGmail(deps: GmailConnectDeps, signal: AbortSignal): Promise<void> {
  const finish = deps.startAttempt();
  const startedAt = deps.now();
  try {
    const link = await deps.requestConnectLink(signal);
    if (signal.aborted) {
      cancelled();
    }
    await deps.openLink(link);
    for (;;) {
      const remaining = GMAIL_CONNECT_LIMIT_MS - (deps.now() - startedAt);
      if (remaining <= 0) {
        throw new MessageError(makeUiMessage(GMAIL_TIMEOUT_TEXT));
      }
      await pause(Math.min(GMAIL_POLL_MS, remaining), signal);
      const connection = await deps.readConnection(signal);
      if (signal.aborted) {
        cancelled();
      }
      if (connection.connected) {
        finish('connected');
        return;
      }
    }
  } catch (error) {
    if (signal.aborted || (error instanceof Error && error.message === CONNECTION_CANCELLED)) {
      finish('not_connected');
      throw new Error(CONNECTION_CANCELLED);
    }
    finish(error instanceof MessageError ? 'no_result' : 'error');
    throw error;
  }
}
