import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { deferred } from '../testing/deferred';
import { type LinkedWindow, type LinkedWindows, linkWindows } from '../testing/linkedWindows';
import type { BridgedSession, SessionBridgeHost } from './index';

type Page = typeof import('./index');

const load = () => import('./index');

const REFUSED = 'The main window could not refresh authentication.';

function session(uid: string): BridgedSession {
  return { uid, displayName: null, email: `${uid}@example.test`, photoUrl: null };
}

// The main window's identity session, as the bridge sees it.
function fakeHost(initial: BridgedSession | null | undefined) {
  let current = initial;
  const host = {
    getSession: () => current,
    getIdToken: vi.fn(async (force: boolean) => `${current?.uid}-token${force ? '-forced' : ''}`),
    getIdTokenForUid: vi.fn(async (uid: string) => `${uid}-token`),
    signOut: vi.fn(async () => {}),
    signOutIfUid: vi.fn(async (_uid: string) => {}),
  } satisfies SessionBridgeHost;
  return {
    host,
    switchTo(next: BridgedSession | null) {
      current = next;
    },
  };
}

// Settles a request's promise so a rejection is seen by the test, not as unhandled.
function outcome<T>(promise: Promise<T>) {
  const seen = { value: undefined as T | undefined, error: undefined as unknown, done: false };
  promise.then(
    (value) => Object.assign(seen, { value, done: true }),
    (error: unknown) => Object.assign(seen, { error, done: true }),
  );
  return seen;
}

describe('session bridge between two windows', () => {
  let windows: LinkedWindows;
  let main: LinkedWindow<Page>;
  let pet: LinkedWindow<Page>;

  async function serve(host: SessionBridgeHost) {
    const stop = await main.page.serveSessionBridge(host);
    await windows.settle();
    return stop;
  }

  async function advance(ms: number) {
    await vi.advanceTimersByTimeAsync(ms);
    await windows.settle();
  }

  const sentOf = (prefix: string) => windows.sent.filter((sent) => sent.event.startsWith(prefix));

  // Transforms the modules once, before the tests time themselves.
  beforeAll(async () => {
    await import('../bridge/fakeBridge');
    await load();
  }, 60_000);

  beforeEach(async () => {
    vi.useFakeTimers();
    windows = linkWindows();
    main = await windows.open('main', load);
    pet = await windows.open('pet', load);
  });
  afterEach(() => {
    windows.close('main');
    windows.close('pet');
    windows.close('ask');
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('answers a token request with the main window token and learns its account', async () => {
    const { host } = fakeHost(session('u1'));
    await serve(host);
    const client = pet.page.createSessionBridgeClient('pet');

    const token = outcome(client.requestToken(true));
    await windows.settle();

    expect(token).toMatchObject({ done: true, value: 'u1-token-forced' });
    expect(host.getIdToken).toHaveBeenCalledWith(true);
    expect(client.lastLearnedUid()).toBe('u1');
    const [request] = sentOf('auth://token-request');
    expect(request).toMatchObject({ from: 'pet', target: 'main' });
    expect(request?.payload).toEqual({
      forceRefresh: true,
      requestId: expect.stringMatching(/^[0-9a-f-]{36}$/),
      targetLabel: 'pet',
      version: 1,
    });
    // Answered once, then no resend goes out.
    await advance(2_000);
    expect(sentOf('auth://token-request')).toHaveLength(1);
  });

  it('resends until a late main window listens, and asks for the token once', async () => {
    const { host } = fakeHost(session('u1'));
    const client = pet.page.createSessionBridgeClient('pet');

    const token = outcome(client.requestToken(false));
    await advance(600);
    expect(sentOf('auth://token-request')).toHaveLength(2);
    expect(token.done).toBe(false);

    await serve(host);
    await advance(400);

    expect(token).toMatchObject({ done: true, value: 'u1-token' });
    expect(sentOf('auth://token-request')).toHaveLength(3);
    expect(host.getIdToken).toHaveBeenCalledOnce();
  });

  it('three copies of one sign-out request cause one sign-out and three answers', async () => {
    const { host } = fakeHost(session('u1'));
    const signingOut = deferred<void>();
    host.signOut.mockReturnValue(signingOut.promise);
    await serve(host);
    const client = pet.page.createSessionBridgeClient('pet');

    const signOut = outcome(client.requestSignOut());
    await advance(1_000);
    const requests = sentOf('auth://sign-out-request');
    expect(requests).toHaveLength(3);
    expect(new Set(requests.map((sent) => JSON.stringify(sent.payload))).size).toBe(1);
    expect(signOut.done).toBe(false);

    signingOut.resolve();
    await windows.settle();

    expect(host.signOut).toHaveBeenCalledOnce();
    const answers = sentOf('auth://sign-out-response/');
    expect(answers).toHaveLength(3);
    expect(answers.every((answer) => answer.target === 'pet')).toBe(true);
    expect(answers[0]?.payload).toEqual({ ok: true, error: null, version: 1 });
    expect(signOut).toMatchObject({ done: true, error: undefined });
  });

  type Request = (client: Page['createSessionBridgeClient']) => Promise<unknown>;
  it.each<[string, Request, string]>([
    [
      'token',
      (client) => client('pet').requestToken(false),
      'Timed out waiting for main-window authentication.',
    ],
    [
      'sign-out',
      (client) => client('pet').requestSignOut(),
      'Timed out waiting for main-window sign-out.',
    ],
  ])('a %s request without a main window fails after 5 s', async (_kind, request, message) => {
    windows.close('main');
    const result = outcome(request(pet.page.createSessionBridgeClient));

    await advance(4_999);
    expect(result.done).toBe(false);
    await advance(1);

    expect((result.error as Error).message).toBe(message);
    expect(windows.sent).toHaveLength(3);
    expect(pet.bridge.listenerCount(String(windows.sent[0]?.event))).toBe(0);
  });

  it.each([
    // what the main window knows, what the pet window learned, the answer it gets
    ['auth state not yet known', undefined, undefined, { error: REFUSED }],
    ['signed out, nothing learned', null, undefined, { value: null }],
    ['signed out, told so', null, null, { value: null }],
    ['signed out, the window learned an account', null, 'u1', { error: REFUSED }],
    ['another account than the one learned', session('u2'), 'u1', { error: REFUSED }],
  ] as const)('%s', async (_case, known, learned, expected) => {
    const { host } = fakeHost(known);
    await serve(host);
    const client = pet.page.createSessionBridgeClient('pet');
    if (learned !== undefined) {
      await client.listenForSessions(() => {});
      await main.page.broadcastSession(learned === null ? null : session(learned), 'pet');
      await windows.settle();
    }

    const token = outcome(client.requestToken(false));
    await windows.settle();

    if ('error' in expected) {
      expect((token.error as Error).message).toBe(expected.error);
    } else {
      expect(token).toMatchObject({ done: true, value: expected.value });
    }
  });

  it('refuses a token fetched while the account switched', async () => {
    const { host, switchTo } = fakeHost(session('u1'));
    const fetching = deferred<string>();
    host.getIdToken.mockReturnValue(fetching.promise);
    await serve(host);
    const client = pet.page.createSessionBridgeClient('pet');

    const token = outcome(client.requestToken(false));
    await windows.settle();
    switchTo(session('u2'));
    fetching.resolve('u1-token');
    await windows.settle();

    expect((token.error as Error).message).toBe(
      'The main window could not refresh authentication.',
    );
    expect(sentOf('auth://token-response/')[0]?.payload).toEqual({
      ok: false,
      token: null,
      uid: 'u2',
      version: 1,
    });
  });

  it('asks for a named account only and refuses an answer for another', async () => {
    const { host } = fakeHost(session('u1'));
    await serve(host);
    const client = pet.page.createSessionBridgeClient('pet');

    const mine = outcome(client.requestToken(false, 'u1'));
    const other = outcome(client.requestToken(false, 'u9'));
    await windows.settle();

    expect(mine).toMatchObject({ done: true, value: 'u1-token' });
    expect(host.getIdTokenForUid).toHaveBeenCalledExactlyOnceWith('u1', false);
    expect((other.error as Error).message).toBe(
      'The main window could not refresh authentication.',
    );
  });

  it('shares one exchange between concurrent requests of the same key', async () => {
    const { host } = fakeHost(session('u1'));
    await serve(host);
    const client = pet.page.createSessionBridgeClient('pet');

    const tokens = [
      client.requestToken(false),
      client.requestToken(false),
      client.requestToken(true),
    ];
    await windows.settle();

    await expect(Promise.all(tokens)).resolves.toEqual(['u1-token', 'u1-token', 'u1-token-forced']);
    expect(sentOf('auth://token-request')).toHaveLength(2);
    expect(host.getIdToken.mock.calls).toEqual([[false], [true]]);
  });

  it.each([
    // the sending window, the payload's targetLabel, answered
    ['pet', 'pet', true],
    ['ask', 'pet', false],
    ['native', 'pet', false],
    ['reminder', 'reminder', false],
    ['main', 'main', false],
  ])('a request from %s naming %s is answered: %s', async (sender, targetLabel, answered) => {
    const { host } = fakeHost(session('u1'));
    await serve(host);
    const requestId = crypto.randomUUID();

    for (const event of ['auth://token-request', 'auth://sign-out-request']) {
      main.bridge.deliver(
        event,
        { forceRefresh: false, requestId, targetLabel, version: 1 },
        sender,
      );
      main.bridge.deliver(event, { requestId, targetLabel, version: 1 }, sender);
    }
    await windows.settle();

    const answers = windows.sent.filter((sent) => sent.from === 'main');
    expect(answers.length > 0).toBe(answered);
    expect(host.signOut.mock.calls.length > 0).toBe(answered);
  });

  it.each([
    ['a short request id', { requestId: 'abc' }],
    ['a request id with other characters', { requestId: 'g'.repeat(36) }],
    ['another version', { version: 2 }],
    ['an empty expected uid', { expectedUid: '' }],
    ['an unknown key', { extra: true }],
  ])('ignores a sign-out request with %s', async (_case, change) => {
    const { host } = fakeHost(session('u1'));
    await serve(host);

    main.bridge.deliver(
      'auth://sign-out-request',
      { requestId: crypto.randomUUID(), targetLabel: 'pet', version: 1, ...change },
      'pet',
    );
    await windows.settle();

    expect(windows.sent).toEqual([]);
    expect(host.signOut).not.toHaveBeenCalled();
  });

  it('signs out only the named account and reports a failure text', async () => {
    const { host } = fakeHost(session('u1'));
    await serve(host);
    const client = pet.page.createSessionBridgeClient('pet');

    await client.requestSignOut('u1');
    expect(host.signOutIfUid).toHaveBeenCalledExactlyOnceWith('u1');
    expect(host.signOut).not.toHaveBeenCalled();

    host.signOut.mockRejectedValueOnce(new Error('sign-out refused'));
    await expect(client.requestSignOut()).rejects.toThrow('sign-out refused');
    host.signOut.mockRejectedValueOnce(new Error(''));
    await expect(client.requestSignOut()).rejects.toThrow('The main window could not sign out.');
  });

  it('sends the known session to the requesting window only', async () => {
    const { host, switchTo } = fakeHost(undefined);
    await serve(host);
    const client = pet.page.createSessionBridgeClient('pet');
    const seen: unknown[] = [];
    await client.listenForSessions((value) => seen.push(value));

    await client.requestSession();
    await windows.settle();
    expect(sentOf('auth://session-changed')).toEqual([]);

    switchTo(session('u1'));
    await client.requestSession();
    await windows.settle();

    expect(sentOf('auth://session-changed')).toEqual([
      {
        from: 'main',
        target: 'pet',
        event: 'auth://session-changed',
        payload: { session: session('u1'), version: 1 },
      },
    ]);
    expect(seen).toEqual([session('u1')]);
    expect(client.lastLearnedUid()).toBe('u1');
  });

  it('broadcasts to all four bridged windows and ignores malformed sessions', async () => {
    const seen: unknown[] = [];
    await pet.page.createSessionBridgeClient('pet').listenForSessions((value) => seen.push(value));

    await main.page.broadcastSession(null);
    pet.bridge.deliver('auth://session-changed', { session: { uid: 'u1' }, version: 1 }, 'main');
    pet.bridge.deliver('auth://session-changed', { session: null, version: 2 }, 'main');
    await windows.settle();

    expect(windows.sent.map((sent) => sent.target)).toEqual([
      'pet',
      'screensaver',
      'ask',
      'report',
    ]);
    expect(seen).toEqual([null]);
  });

  it('stops answering once stopped, and removes every registration', async () => {
    const { host } = fakeHost(session('u1'));
    const stop = await serve(host);
    stop();
    await windows.settle();

    const token = outcome(pet.page.createSessionBridgeClient('pet').requestToken(false));
    await advance(5_000);

    expect((token.error as Error).message).toBe(
      'Timed out waiting for main-window authentication.',
    );
    expect(host.getIdToken).not.toHaveBeenCalled();
    const requests = ['auth://session-request', 'auth://token-request', 'auth://sign-out-request'];
    for (const event of requests) {
      expect(main.bridge.listenerCount(event)).toBe(0);
    }
  });

  it('removes the registrations made when another one fails, and raises its error', async () => {
    let registrations = 0;
    main.bridge.handle('plugin:event|listen', () => {
      registrations += 1;
      if (registrations === 2) {
        throw 'listen refused';
      }
      return registrations;
    });

    await expect(main.page.serveSessionBridge(fakeHost(null).host)).rejects.toBe('listen refused');
    await windows.settle();

    const released = main.bridge.callsTo('plugin:event|unlisten').map((args) => args.eventId);
    expect(released.sort()).toEqual([1, 3]);
  });
});
