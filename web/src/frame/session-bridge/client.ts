// The bridged windows' side: they learn the session from the main window's broadcasts and ask
// the main window for tokens and sign-outs, resending until it listens.
import { checkedHandler, emitTo, listen, type UnlistenFn } from '../bridge';
import {
  type BridgedLabel,
  type BridgedSession,
  MAIN_LABEL,
  PROTOCOL_VERSION,
  RESEND_DELAYS_MS,
  RESPONSE_TIMEOUT_MS,
  SESSION_CHANGED_EVENT,
  SESSION_REQUEST_EVENT,
  SIGN_OUT_FAILED_MESSAGE,
  SIGN_OUT_REQUEST_EVENT,
  SIGN_OUT_TIMEOUT_MESSAGE,
  signOutResponseEvent,
  signOutResponseSchema,
  sessionChangedSchema,
  TOKEN_REFUSED_MESSAGE,
  TOKEN_REQUEST_EVENT,
  TOKEN_TIMEOUT_MESSAGE,
  tokenResponseEvent,
  tokenResponseSchema,
} from './protocol';

export interface SessionBridgeClient {
  readonly label: BridgedLabel;
  // Every valid broadcast is recorded as the last learned account, then handed on.
  listenForSessions(callback: (session: BridgedSession | null) => void): Promise<UnlistenFn>;
  requestSession(): Promise<void>;
  // The main window's token for its current account, or for `expectedUid` only; null when
  // nobody is signed in.
  requestToken(forceRefresh: boolean, expectedUid?: string): Promise<string | null>;
  requestSignOut(expectedUid?: string): Promise<void>;
  // The uid learned last (null: signed out); undefined before anything was learned.
  lastLearnedUid(): string | null | undefined;
}

function scopeOf(expectedUid: string | undefined): string {
  return expectedUid === undefined ? 'scope:current' : `scope:uid:${expectedUid}`;
}

interface Exchange<T> {
  readonly responseEvent: string;
  readonly send: () => Promise<void>;
  // Whether a failed first send fails the request; failed resends are only reported.
  readonly firstSendRequired: boolean;
  readonly onSendFailure: (error: unknown) => void;
  readonly timeoutMessage: string;
  // Looks at each answer; ignores it, or settles the request.
  readonly decide: (
    payload: unknown,
    resolve: (value: T) => void,
    reject: (error: Error) => void,
  ) => void;
}

function asError(error: unknown): Error {
  return error instanceof Error ? error : new Error(String(error));
}

// One exchange: listen for the answer, send at once and at each resend delay, and settle on
// the first answer `decide` settles on, or fail after the time limit.
function exchange<T>({
  responseEvent,
  send,
  firstSendRequired,
  onSendFailure,
  timeoutMessage,
  decide,
}: Exchange<T>): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    let settled = false;
    let release: UnlistenFn | null = null;
    const timers: ReturnType<typeof setTimeout>[] = [];
    const finish = (settle: () => void) => {
      if (settled) {
        return;
      }
      settled = true;
      timers.forEach(clearTimeout);
      void release?.();
      settle();
    };
    const done = (value: T) => finish(() => resolve(value));
    const fail = (error: Error) => finish(() => reject(error));

    listen(responseEvent, (record) => decide(record.payload, done, fail)).then(
      (unlisten) => {
        if (settled) {
          void unlisten();
          return;
        }
        release = unlisten;
        timers.push(setTimeout(() => fail(new Error(timeoutMessage)), RESPONSE_TIMEOUT_MS));
        send().catch((error: unknown) => {
          if (firstSendRequired) {
            fail(asError(error));
          } else {
            onSendFailure(error);
          }
        });
        for (const delay of RESEND_DELAYS_MS) {
          timers.push(
            setTimeout(() => {
              if (!settled) {
                send().catch(onSendFailure);
              }
            }, delay),
          );
        }
      },
      (error: unknown) => fail(asError(error)),
    );
  });
}

export function createSessionBridgeClient(label: BridgedLabel): SessionBridgeClient {
  let learned: string | null | undefined;
  const tokenRequests = new Map<string, Promise<string | null>>();
  const signOutRequests = new Map<string, Promise<void>>();

  // Concurrent requests of one key share a single exchange.
  function shared<T>(table: Map<string, Promise<T>>, key: string, start: () => Promise<T>) {
    const running = table.get(key);
    if (running !== undefined) {
      return running;
    }
    const promise = start().finally(() => {
      if (table.get(key) === promise) {
        table.delete(key);
      }
    });
    table.set(key, promise);
    return promise;
  }

  function requestToken(forceRefresh: boolean, expectedUid?: string): Promise<string | null> {
    const key = `${forceRefresh ? 'force' : 'cached'}:${scopeOf(expectedUid)}`;
    return shared(tokenRequests, key, () => {
      const requestId = crypto.randomUUID();
      const request = {
        forceRefresh,
        ...(expectedUid === undefined ? {} : { expectedUid }),
        requestId,
        targetLabel: label,
        version: PROTOCOL_VERSION,
      };
      return exchange<string | null>({
        responseEvent: tokenResponseEvent(requestId),
        send: () => emitTo(MAIN_LABEL, TOKEN_REQUEST_EVENT, request),
        firstSendRequired: true,
        onSendFailure: () => {},
        timeoutMessage: TOKEN_TIMEOUT_MESSAGE,
        decide(payload, resolve, reject) {
          const parsed = tokenResponseSchema.safeParse(payload);
          if (!parsed.success) {
            return;
          }
          const response = parsed.data;
          const accepted =
            response.ok &&
            (expectedUid === undefined || response.uid === expectedUid) &&
            (learned === undefined || response.uid === learned);
          if (!accepted) {
            reject(new Error(TOKEN_REFUSED_MESSAGE));
            return;
          }
          learned = response.uid;
          resolve(response.token);
        },
      });
    });
  }

  function requestSignOut(expectedUid?: string): Promise<void> {
    return shared(signOutRequests, scopeOf(expectedUid), () => {
      const requestId = crypto.randomUUID();
      const request = {
        requestId,
        ...(expectedUid === undefined ? {} : { expectedUid }),
        targetLabel: label,
        version: PROTOCOL_VERSION,
      };
      return exchange<void>({
        responseEvent: signOutResponseEvent(requestId),
        send: () => emitTo(MAIN_LABEL, SIGN_OUT_REQUEST_EVENT, request),
        firstSendRequired: false,
        onSendFailure: (error) =>
          console.warn('[auth bridge] sign-out request delivery failed', error),
        timeoutMessage: SIGN_OUT_TIMEOUT_MESSAGE,
        decide(payload, resolve, reject) {
          const parsed = signOutResponseSchema.safeParse(payload);
          if (!parsed.success) {
            return;
          }
          if (parsed.data.ok) {
            resolve();
          } else {
            reject(new Error(parsed.data.error || SIGN_OUT_FAILED_MESSAGE));
          }
        },
      });
    });
  }

  return {
    label,
    listenForSessions(callback) {
      return listen(
        SESSION_CHANGED_EVENT,
        checkedHandler(sessionChangedSchema, ({ session }) => {
          learned = session === null ? null : session.uid;
          callback(session);
        }),
      );
    },
    requestSession: () =>
      emitTo(MAIN_LABEL, SESSION_REQUEST_EVENT, { targetLabel: label, version: PROTOCOL_VERSION }),
    requestToken,
    requestSignOut,
    lastLearnedUid: () => learned,
  };
}
