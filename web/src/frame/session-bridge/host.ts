// The main window's side: it broadcasts the session and answers token and sign-out requests,
// doing the work once per request id however many copies arrive.
import { checkPayload, emitTo, type EventRecord, listen, type UnlistenFn } from '../bridge';
import {
  BRIDGED_LABELS,
  type BridgedLabel,
  type BridgedSession,
  PROTOCOL_VERSION,
  SESSION_CHANGED_EVENT,
  SESSION_REQUEST_EVENT,
  SIGN_OUT_FAILED_MESSAGE,
  SIGN_OUT_REQUEST_EVENT,
  SIGN_OUT_RESULT_KEPT_MS,
  type SignOutRequest,
  signOutRequestSchema,
  type SignOutResponse,
  signOutResponseEvent,
  sessionRequestSchema,
  TOKEN_REQUEST_EVENT,
  TOKEN_RESULT_KEPT_MS,
  type TokenRequest,
  tokenRequestSchema,
  type TokenResponse,
  tokenResponseEvent,
} from './protocol';

// What the main window's identity session offers to the other windows.
export interface SessionBridgeHost {
  getIdToken(forceRefresh: boolean): Promise<string | null>;
  getIdTokenForUid(uid: string, forceRefresh: boolean): Promise<string | null>;
  // Undefined until the main window first learned the auth state.
  getSession(): BridgedSession | null | undefined;
  signOut(): Promise<void>;
  signOutIfUid(uid: string): Promise<void>;
}

// To one bridged window, or to all four; each delivery on its own. Resolves, once all
// settled, to the errors of the deliveries that failed (a window that does not exist is not
// one: its events are lost without an error).
export async function broadcastSession(
  session: BridgedSession | null,
  target?: BridgedLabel,
): Promise<unknown[]> {
  const payload = { session, version: PROTOCOL_VERSION };
  const deliveries = await Promise.allSettled(
    (target === undefined ? BRIDGED_LABELS : [target]).map((label) =>
      emitTo(label, SESSION_CHANGED_EVENT, payload),
    ),
  );
  return deliveries.flatMap((delivery) =>
    delivery.status === 'rejected' ? [delivery.reason] : [],
  );
}

function messageOf(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message === '' ? SIGN_OUT_FAILED_MESSAGE : message;
}

// The native side stamps every event with the window that sent it. A window may ask for
// tokens and sign-outs for itself only, so no other page can sign the account out or have a
// token sent somewhere in its name.
function fromItsTarget(request: { targetLabel: BridgedLabel }, record: EventRecord): boolean {
  return record.source === request.targetLabel;
}

// Registers the three request listeners. Resolves to the stop function, or rejects with the
// first registration error after removing the registrations already made.
export async function serveSessionBridge(host: SessionBridgeHost): Promise<() => void> {
  const tokenResults = new Map<string, Promise<TokenResponse>>();
  const signOutResults = new Map<string, Promise<SignOutResponse>>();
  const cleanups = new Set<ReturnType<typeof setTimeout>>();
  let stopped = false;

  // Keeps a result for `keptMs`, then forgets it (unless a newer one took its place).
  function keep<T>(table: Map<string, Promise<T>>, id: string, result: Promise<T>, keptMs: number) {
    table.set(id, result);
    const timer = setTimeout(() => {
      cleanups.delete(timer);
      if (table.get(id) === result) {
        table.delete(id);
      }
    }, keptMs);
    cleanups.add(timer);
  }

  async function computeToken(request: TokenRequest): Promise<TokenResponse> {
    const base = { token: null, version: PROTOCOL_VERSION } as const;
    const session = host.getSession();
    if (session === undefined) {
      return { ...base, ok: false, uid: null };
    }
    if (session === null) {
      return { ...base, ok: true, uid: null };
    }
    const { expectedUid } = request;
    if (expectedUid !== undefined && expectedUid !== session.uid) {
      return { ...base, ok: false, uid: session.uid };
    }
    const { forceRefresh } = request;
    try {
      const token =
        expectedUid === undefined
          ? await host.getIdToken(forceRefresh)
          : await host.getIdTokenForUid(expectedUid, forceRefresh);
      const uid = host.getSession()?.uid ?? null;
      const unchanged = uid === session.uid;
      return { ok: unchanged, token: unchanged ? token : null, uid, version: PROTOCOL_VERSION };
    } catch {
      return { ...base, ok: false, uid: host.getSession()?.uid ?? null };
    }
  }

  // The stored result as it may go out now: only for the account still signed in.
  function answerNow(result: TokenResponse, request: TokenRequest): TokenResponse {
    const session = host.getSession();
    const uid = session?.uid ?? null;
    const valid =
      session !== undefined &&
      result.ok &&
      result.uid === uid &&
      (request.expectedUid === undefined || request.expectedUid === uid);
    return valid ? result : { ok: false, token: null, uid, version: PROTOCOL_VERSION };
  }

  function onTokenRequest(record: EventRecord): void {
    const request = checkPayload(tokenRequestSchema, record.payload);
    if (stopped || request === undefined || !fromItsTarget(request, record)) {
      return;
    }
    let result = tokenResults.get(request.requestId);
    if (result === undefined) {
      result = computeToken(request);
      keep(tokenResults, request.requestId, result, TOKEN_RESULT_KEPT_MS);
    }
    void result.then((computed) =>
      emitTo(
        request.targetLabel,
        tokenResponseEvent(request.requestId),
        answerNow(computed, request),
      ).catch((error: unknown) => console.warn('[auth bridge] token ACK delivery failed', error)),
    );
  }

  function signOutFor(request: SignOutRequest): Promise<SignOutResponse> {
    const work =
      request.expectedUid === undefined ? host.signOut() : host.signOutIfUid(request.expectedUid);
    return work.then(
      () => ({ ok: true, error: null, version: PROTOCOL_VERSION }) as const,
      (error: unknown) =>
        ({ ok: false, error: messageOf(error), version: PROTOCOL_VERSION }) as const,
    );
  }

  function onSignOutRequest(record: EventRecord): void {
    const request = checkPayload(signOutRequestSchema, record.payload);
    if (stopped || request === undefined || !fromItsTarget(request, record)) {
      return;
    }
    let result = signOutResults.get(request.requestId);
    if (result === undefined) {
      result = signOutFor(request);
      keep(signOutResults, request.requestId, result, SIGN_OUT_RESULT_KEPT_MS);
    }
    void result.then((answer) =>
      emitTo(request.targetLabel, signOutResponseEvent(request.requestId), answer).catch(
        (error: unknown) => console.warn('[auth bridge] sign-out ACK delivery failed', error),
      ),
    );
  }

  function onSessionRequest(record: EventRecord): void {
    const request = checkPayload(sessionRequestSchema, record.payload);
    const session = host.getSession();
    if (stopped || request === undefined || session === undefined) {
      return;
    }
    void broadcastSession(session, request.targetLabel);
  }

  const registrations = await Promise.allSettled([
    listen(SESSION_REQUEST_EVENT, onSessionRequest),
    listen(TOKEN_REQUEST_EVENT, onTokenRequest),
    listen(SIGN_OUT_REQUEST_EVENT, onSignOutRequest),
  ]);
  const releases: UnlistenFn[] = [];
  const failures: unknown[] = [];
  for (const registration of registrations) {
    if (registration.status === 'fulfilled') {
      releases.push(registration.value);
    } else {
      failures.push(registration.reason);
    }
  }
  if (failures.length > 0) {
    releases.forEach((release) => void release());
    throw failures[0] || new Error('Failed to register auth bridge listeners.');
  }

  return () => {
    if (stopped) {
      return;
    }
    stopped = true;
    cleanups.forEach(clearTimeout);
    cleanups.clear();
    tokenResults.clear();
    signOutResults.clear();
    releases.forEach((release) => void release());
  };
}
