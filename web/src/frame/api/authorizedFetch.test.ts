// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';

import { applyLocaleFromSettings } from '../i18n';
import { authorizedFetch } from './authorizedFetch';
import { AuthError, TokenRejectedError } from './errors';
import { type IdentityProvider, setIdentityProvider } from './identity';
import { accountTokenSource, sessionTokenSource, type TokenSource } from './tokenSources';

function answer(status: number, body = ''): Response {
  return new Response(status === 204 || status === 304 ? null : body, { status });
}

function refused(code: string): Response {
  return answer(401, JSON.stringify({ error: { message: code } }));
}

// A source that hands out "stale" first and `refreshed` on a forced refresh.
function tokenSource(refreshed: string | null = 'fresh') {
  const source = {
    getIdToken: vi.fn(async (forceRefresh: boolean) => (forceRefresh ? refreshed : 'stale')),
    onTokenRevoked: vi.fn(async () => {}),
  };
  return source;
}

function sender(...responses: Response[]) {
  return vi.fn(async (_token: string) => {
    const next = responses.shift();
    if (next === undefined) {
      throw new Error('sent more often than expected');
    }
    return next;
  });
}

async function failure(promise: Promise<unknown>): Promise<AuthError> {
  const error = await promise.then(
    () => {
      throw new Error('resolved');
    },
    (error: unknown) => error,
  );
  expect(error).toBeInstanceOf(AuthError);
  return error as AuthError;
}

afterEach(() => {
  vi.restoreAllMocks();
  setIdentityProvider(null);
  applyLocaleFromSettings({ locale: 'en' });
});

describe('authorizedFetch', () => {
  it.each([200, 204, 403, 500])('returns a %i answer unchanged after one send', async (status) => {
    const source = tokenSource();
    const response = answer(status);
    const send = sender(response);
    await expect(authorizedFetch(source, send)).resolves.toBe(response);
    expect(send.mock.calls).toEqual([['stale']]);
    expect(source.getIdToken.mock.calls).toEqual([[false]]);
  });

  it('sends nothing without a token', async () => {
    const source = { getIdToken: vi.fn(async () => null), onTokenRevoked: vi.fn(async () => {}) };
    const send = sender();
    const error = await failure(authorizedFetch(source, send));
    expect(error).toMatchObject({ name: 'AuthError', code: 'missing' });
    expect(error.message).toBe('Sign in before continuing.');
    expect(send).not.toHaveBeenCalled();
    expect(source.onTokenRevoked).not.toHaveBeenCalled();
  });

  it('refreshes an expired token once and returns the retry', async () => {
    const source = tokenSource();
    const ok = answer(200, '{"pets":[]}');
    const send = sender(refused('token-expired'), ok);
    await expect(authorizedFetch(source, send)).resolves.toBe(ok);
    expect(send.mock.calls).toEqual([['stale'], ['fresh']]);
    expect(source.getIdToken.mock.calls).toEqual([[false], [true]]);
    expect(source.onTokenRevoked).not.toHaveBeenCalled();
  });

  // Each row: the answers, the outcome, how many sends, how often the session is ended.
  it.each([
    [
      'expired twice',
      [refused('token-expired'), refused('token-expired')],
      'revoked',
      'Session expired. Please sign in again.',
      2,
      1,
    ],
    [
      'expired, then revoked',
      [refused('token-expired'), refused('token-revoked')],
      'revoked',
      'Session ended. Please sign in again.',
      2,
      1,
    ],
    [
      'expired, then another refusal',
      [refused('token-expired'), refused('invalid-token')],
      'invalid',
      'invalid-token',
      2,
      0,
    ],
    [
      'revoked',
      [refused('token-revoked')],
      'revoked',
      'Session ended. Please sign in again.',
      1,
      1,
    ],
    ['invalid-token', [refused('invalid-token')], 'invalid', 'invalid-token', 1, 0],
    ['an unreadable body', [answer(401, '<html>')], 'invalid', 'Authentication failed.', 1, 0],
    ['an empty body', [answer(401)], 'invalid', 'Authentication failed.', 1, 0],
    ['no code', [answer(401, '{"error":{}}')], 'invalid', 'Authentication failed.', 1, 0],
    [
      'a text error',
      [answer(401, '{"error":"token-expired"}')],
      'invalid',
      'Authentication failed.',
      1,
      0,
    ],
  ] as const)('401 %s', async (_case, responses, code, message, sends, revocations) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const source = tokenSource();
    const send = sender(...responses);
    const error = await failure(authorizedFetch(source, send));
    expect(error.code).toBe(code);
    expect(error.message).toBe(message);
    expect(send).toHaveBeenCalledTimes(sends);
    expect(source.onTokenRevoked).toHaveBeenCalledTimes(revocations);
    expect(error.cause).toBeInstanceOf(TokenRejectedError);
  });

  it('logs an unreadable 401 body with its status', async () => {
    const warned = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await failure(authorizedFetch(tokenSource(), sender(answer(401, 'not json'))));
    expect(warned).toHaveBeenCalledTimes(1);
    expect(warned.mock.calls[0].slice(0, 2)).toEqual([
      '[auth] failed to read 401 body, status:',
      401,
    ]);
  });

  it('ends the session when the forced refresh gives no token', async () => {
    const source = tokenSource(null);
    const send = sender(refused('token-expired'));
    const error = await failure(authorizedFetch(source, send));
    expect(error.code).toBe('revoked');
    expect(error.message).toBe('Session expired. Please sign in again.');
    expect(send).toHaveBeenCalledTimes(1);
    expect(source.onTokenRevoked).toHaveBeenCalledTimes(1);
  });

  it('keeps the refusal when ending the session fails', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const source = tokenSource();
    source.onTokenRevoked.mockRejectedValue(new Error('sign-out failed'));
    const error = await failure(authorizedFetch(source, sender(refused('token-revoked'))));
    expect(error.code).toBe('revoked');
    expect(logged).toHaveBeenCalledWith(
      '[auth] onTokenRevoked failed — user may be in inconsistent state:',
      new Error('sign-out failed'),
    );
  });

  it('works with a source that has no onTokenRevoked', async () => {
    const source: TokenSource = { getIdToken: async () => 'token' };
    const error = await failure(authorizedFetch(source, sender(refused('token-revoked'))));
    expect(error.code).toBe('revoked');
  });

  it('passes network and abort errors through', async () => {
    const offline = new TypeError('Failed to fetch');
    await expect(authorizedFetch(tokenSource(), () => Promise.reject(offline))).rejects.toBe(
      offline,
    );
    const aborted = new DOMException('The user aborted a request.', 'AbortError');
    // Also on the retry after a refresh.
    const send = vi
      .fn<(token: string) => Promise<Response>>()
      .mockResolvedValueOnce(refused('token-expired'))
      .mockRejectedValueOnce(aborted);
    await expect(authorizedFetch(tokenSource(), send)).rejects.toBe(aborted);
    expect(send).toHaveBeenCalledTimes(2);
  });

  it.each([
    [
      'ja',
      refused('token-revoked'),
      'セッションが終了しました。もう一度サインインしてください。',
    ],
    ['ko', answer(401), '인증에 실패했습니다.'],
    ['ko', refused('invalid-token'), 'invalid-token'],
  ])('speaks the window locale %s', async (locale, response, message) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    applyLocaleFromSettings({ locale });
    const error = await failure(authorizedFetch(tokenSource(), sender(response)));
    expect(error.message).toBe(message);
  });
});

describe('token sources', () => {
  function provider(signedIn: string | null) {
    const identity = {
      getIdToken: vi.fn(async () => (signedIn === null ? null : `token-of-${signedIn}`)),
      getIdTokenForUid: vi.fn(async (uid: string, forceRefresh: boolean) =>
        uid === signedIn ? `token-of-${uid}${forceRefresh ? '-refreshed' : ''}` : null,
      ),
      signOut: vi.fn(async () => {}),
      signOutIfUid: vi.fn(async () => {}),
    } satisfies IdentityProvider;
    setIdentityProvider(identity);
    return identity;
  }

  it('by default nobody is signed in', async () => {
    await expect(sessionTokenSource.getIdToken(false)).resolves.toBeNull();
    await expect(sessionTokenSource.onTokenRevoked?.()).resolves.toBeUndefined();
    const error = await failure(authorizedFetch(sessionTokenSource, sender()));
    expect(error.code).toBe('missing');
  });

  it('the session source signs out when the back end ends the session', async () => {
    const identity = provider('uid-a');
    await expect(sessionTokenSource.getIdToken(true)).resolves.toBe('token-of-uid-a');
    await failure(authorizedFetch(sessionTokenSource, sender(refused('token-revoked'))));
    expect(identity.signOut).toHaveBeenCalledTimes(1);
  });

  it("an account's source gives only that account's token", async () => {
    const identity = provider('uid-b');
    await expect(accountTokenSource('uid-b').getIdToken(true)).resolves.toBe(
      'token-of-uid-b-refreshed',
    );
    await expect(accountTokenSource('uid-a').getIdToken(false)).resolves.toBeNull();
    expect(identity.getIdTokenForUid.mock.calls).toEqual([
      ['uid-b', true],
      ['uid-a', false],
    ]);
    await accountTokenSource('uid-a').onTokenRevoked?.();
    expect(identity.signOutIfUid).toHaveBeenCalledWith('uid-a');
    expect(identity.signOut).not.toHaveBeenCalled();
  });

  it('an aborted account source asks for no token and signs nobody out', async () => {
    const identity = provider('uid-a');
    const controller = new AbortController();
    const reason = new Error('account switched');
    controller.abort(reason);
    const source = accountTokenSource('uid-a', controller.signal);
    const send = sender();
    await expect(authorizedFetch(source, send)).rejects.toBe(reason);
    await source.onTokenRevoked?.();
    expect(identity.getIdTokenForUid).not.toHaveBeenCalled();
    expect(identity.signOutIfUid).not.toHaveBeenCalled();
    expect(send).not.toHaveBeenCalled();
  });

  it('an abort without an error reason fails as an AbortError', async () => {
    provider('uid-a');
    const controller = new AbortController();
    controller.abort('navigated away');
    const source = accountTokenSource('uid-a', controller.signal);
    await expect(source.getIdToken(false)).rejects.toMatchObject({ name: 'AbortError' });
  });

  it('a token that arrives after the abort is not used', async () => {
    const identity = provider('uid-a');
    const controller = new AbortController();
    identity.getIdTokenForUid.mockImplementationOnce(async () => {
      controller.abort();
      return 'token-of-uid-a';
    });
    const send = sender();
    await expect(
      authorizedFetch(accountTokenSource('uid-a', controller.signal), send),
    ).rejects.toMatchObject({ name: 'AbortError' });
    expect(send).not.toHaveBeenCalled();
  });
});
