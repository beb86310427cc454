// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { AuthError, setIdentityProvider, type TokenSource } from '../frame/api';
import {
  createEligibilityClient,
  ELIGIBILITY_PATH,
  sessionBoundTokens,
  type TreatsSkillsEligibility,
} from './eligibility';
import { createSessionTracker, type SurveySession } from './surveySession';

const ANSWER: TreatsSkillsEligibility = {
  eligible: false,
  qualifiedAt: null,
  submittedAt: null,
  onboardingCompleted: true,
  learnedNonOnboardingSkillCount: 0,
  completedSkillUseCount: 1,
};

// A fetch that answers only when told to, and fails as the browser does when aborted.
function heldFetch() {
  const answers: ((response: Response) => void)[] = [];
  const fetch = vi.fn(
    (_url: string, init: RequestInit) =>
      new Promise<Response>((resolve, reject) => {
        answers.push(resolve);
        init.signal?.addEventListener('abort', () =>
          reject(new DOMException('The user aborted a request.', 'AbortError')),
        );
      }),
  );
  vi.stubGlobal('fetch', fetch);
  return {
    fetch,
    answer: (body: unknown, status = 200) =>
      answers.shift()?.(new Response(JSON.stringify(body), { status })),
  };
}

const fixedTokens: TokenSource = { getIdToken: async () => 'token-1' };

function client() {
  return createEligibilityClient({
    headers: async () => ({ Accept: 'application/json', language: 'ja' }),
    tokensFor: () => fixedTokens,
  });
}

function session(uid = 'acct-1'): SurveySession {
  const tracker = createSessionTracker();
  tracker.follow(uid);
  return tracker.current()!;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubEnv('VITE_API_BASE_URL', 'http://127.0.0.1:8787');
  vi.stubEnv('VITE_BUILD_CHANNEL', 'dev');
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  setIdentityProvider(null);
});

describe('check', () => {
  it('reads the eligibility with the headers and token, never from the HTTP cache', async () => {
    const { fetch, answer } = heldFetch();
    const pending = client().check(session());
    await vi.advanceTimersByTimeAsync(0);
    answer(ANSWER);
    await expect(pending).resolves.toEqual(ANSWER);
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe(`http://127.0.0.1:8787${ELIGIBILITY_PATH}`);
    expect(init).toMatchObject({
      method: 'GET',
      cache: 'no-store',
      headers: { Accept: 'application/json', language: 'ja', Authorization: 'Bearer token-1' },
    });
    expect(init.body).toBeUndefined();
    expect(init.headers).not.toHaveProperty('Content-Type');
  });

  it('shares one request among callers of the same account session', async () => {
    const { fetch, answer } = heldFetch();
    const shared = session();
    const api = client();
    const first = api.check(shared);
    const second = api.check(shared);
    const otherSession = api.check(session('acct-2'));
    await vi.advanceTimersByTimeAsync(0);
    expect(fetch).toHaveBeenCalledTimes(2);
    answer(ANSWER);
    answer({ ...ANSWER, completedSkillUseCount: 0 });
    await expect(first).resolves.toEqual(ANSWER);
    await expect(second).resolves.toEqual(ANSWER);
    await expect(otherSession).resolves.toMatchObject({ completedSkillUseCount: 0 });

    // Settled, the next check asks again.
    const again = api.check(shared);
    await vi.advanceTimersByTimeAsync(0);
    expect(fetch).toHaveBeenCalledTimes(3);
    answer(ANSWER);
    await again;
  });

  it('gives up after 15 seconds, and the next check sends a new request', async () => {
    const { fetch } = heldFetch();
    const api = client();
    const outcome = api.check(session()).catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(14_999);
    expect(fetch.mock.calls[0][1].signal?.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toMatchObject({ name: 'TimeoutError' });
    void api.check(session()).catch(() => undefined);
    await vi.advanceTimersByTimeAsync(0);
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['an error status', { error: { message: 'nope' } }, 503, /nope/],
    ['an answer with a missing field', { ...ANSWER, eligible: undefined }, 200, /unexpected/],
    ['an answer with an unknown field', { ...ANSWER, extra: 1 }, 200, /unexpected/],
    ['a negative count', { ...ANSWER, completedSkillUseCount: -1 }, 200, /unexpected/],
    ['a date that is not a date-time', { ...ANSWER, qualifiedAt: 'yesterday' }, 200, /unexpected/],
  ])('refuses %s', async (_name, body, status, message) => {
    const { answer } = heldFetch();
    const pending = client().check(session());
    await vi.advanceTimersByTimeAsync(0);
    answer(body, status);
    await expect(pending).rejects.toThrow(message);
  });
});

describe('change', () => {
  it('posts the body as JSON and reads the answer', async () => {
    const { fetch, answer } = heldFetch();
    const body = {
      action: 'record-skill-use',
      intentId: '3f1c1a52-8f0e-4b59-9a53-3a0cf1c8a2d1',
      petId: '0e7d1f1c-5b1a-4d2e-8a1e-1f7e2a9b3c4d',
      skillId: 'sit',
    } as const;
    const pending = client().change(session(), body);
    await vi.advanceTimersByTimeAsync(0);
    answer({ ...ANSWER, completedSkillUseCount: 2 });
    await expect(pending).resolves.toMatchObject({ completedSkillUseCount: 2 });
    const init = fetch.mock.calls[0][1];
    expect(init).toMatchObject({
      method: 'POST',
      cache: 'no-store',
      headers: { 'Content-Type': 'application/json', Authorization: 'Bearer token-1' },
    });
    expect(JSON.parse(init.body as string)).toEqual(body);
  });
});

describe('sessionBoundTokens', () => {
  it('answers no token once the session has changed, and then signs nobody out', async () => {
    const signOutIfUid = vi.fn(async () => {});
    setIdentityProvider({
      getIdToken: async () => 'any',
      getIdTokenForUid: async (uid) => `token-of-${uid}`,
      signOut: async () => {},
      signOutIfUid,
    });
    const tracker = createSessionTracker();
    tracker.follow('acct-1');
    const tokens = sessionBoundTokens(tracker.current()!);
    expect(await tokens.getIdToken(false)).toBe('token-of-acct-1');

    tracker.follow(null);
    tracker.follow('acct-1');
    expect(await tokens.getIdToken(false)).toBeNull();
    await tokens.onTokenRevoked?.();
    expect(signOutIfUid).not.toHaveBeenCalled();
  });

  it('makes a request of an ended session fail without sending', async () => {
    const { fetch } = heldFetch();
    const tracker = createSessionTracker();
    tracker.follow('acct-1');
    const ended = tracker.current()!;
    tracker.follow('acct-2');
    const api = createEligibilityClient({ headers: async () => ({}) });
    await expect(api.check(ended)).rejects.toBeInstanceOf(AuthError);
    expect(fetch).not.toHaveBeenCalled();
  });
});
