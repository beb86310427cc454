// A Gmail connection attempt, started from settings or the chat and followed in the main
// window: the click, the authorisation, and the result once the connector reports connected.
import { z } from 'zod';

import { emitTo, listen, type UnlistenFn } from '../bridge';
import { trackSuperpower } from './superpower';

export const CONNECTOR_ATTEMPT_EVENT = 'assistant-analytics://connector';
export const ATTEMPT_LIFETIME_MS = 120_000;
export const STATUS_POLL_MS = 2_000;

type Entry = 'settings' | 'chat';
type Track = (name: string, properties: Record<string, unknown>) => void;

const message = z.strictObject({
  accountId: z.string().min(1),
  id: z.uuid(),
  entry: z.enum(['settings', 'chat']),
  action: z.enum(['begin', 'authorized', 'failed']),
});
type Message = z.infer<typeof message>;

export interface ConnectorAttemptSender {
  authorized(): void;
  failed(): void;
}

export function createConnectorAttemptSender(
  accountId: string,
  entry: Entry,
  newId: () => string = () => crypto.randomUUID(),
): ConnectorAttemptSender {
  const id = newId();
  const send = (action: Message['action']) =>
    emitTo('main', CONNECTOR_ATTEMPT_EVENT, { accountId, id, entry, action }).then(
      () => undefined,
      () => undefined,
    );
  // "authorized" and "failed" follow the "begin" only once its delivery settled.
  const begun = send('begin');
  return {
    authorized: () => void begun.then(() => send('authorized')),
    failed: () => void begun.then(() => send('failed')),
  };
}

export interface ConnectorListenerOptions {
  currentAccount: () => string | null;
  // Whether the account's Gmail connector reports connected.
  readConnected: () => Promise<boolean>;
  record?: Track;
}

interface Attempt {
  id: string;
  accountId: string;
  authorized(): void;
  finish(result: 'success' | 'unsuccess' | null): void;
}

// The main window's side; installed with the device socket.
export function installConnectorAttemptListener(options: ConnectorListenerOptions): Promise<UnlistenFn> {
  const record = options.record ?? ((name, properties) => trackSuperpower(name, properties));
  let running: Attempt | null = null;

  const start = ({ accountId, id, entry }: Message): Attempt => {
    const base = { connector: 'gmail', entry };
    const timers: ReturnType<typeof setTimeout>[] = [];
    let finished = false;
    let authorized = false;
    const attempt: Attempt = {
      id,
      accountId,
      finish(result) {
        if (finished) {
          return;
        }
        finished = true;
        timers.forEach(clearTimeout);
        if (running === attempt) {
          running = null;
        }
        if (result !== null && options.currentAccount() === accountId) {
          record('connector_connect_result', { ...base, result });
        }
      },
      authorized() {
        if (authorized || finished) {
          return;
        }
        authorized = true;
        if (options.currentAccount() !== accountId) {
          attempt.finish('unsuccess');
          return;
        }
        record('connector_auth_started', base);
        const poll = () => {
          options.readConnected().then(
            (connected) => {
              if (finished) {
                return;
              }
              if (connected) {
                attempt.finish('success');
              } else {
                timers.push(setTimeout(poll, STATUS_POLL_MS));
              }
            },
            () => {
              if (!finished) {
                timers.push(setTimeout(poll, STATUS_POLL_MS));
              }
            },
          );
        };
        poll();
      },
    };
    record('connector_connect_click', base);
    timers.push(setTimeout(() => attempt.finish(null), ATTEMPT_LIFETIME_MS));
    return attempt;
  };

  return listen(CONNECTOR_ATTEMPT_EVENT, ({ payload }) => {
    const parsed = message.safeParse(payload);
    if (!parsed.success || parsed.data.accountId !== options.currentAccount()) {
      return;
    }
    const received = parsed.data;
    if (received.action === 'begin') {
      running?.finish(null);
      running = start(received);
      return;
    }
    if (running === null || running.id !== received.id || running.accountId !== received.accountId) {
      return;
    }
    if (received.action === 'authorized') {
      running.authorized();
    } else {
      running.finish('unsuccess');
    }
  });
}
