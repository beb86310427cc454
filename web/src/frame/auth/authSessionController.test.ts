// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../bridge';
import { createSessionBridgeClient } from '../session-bridge';
import { deferred } from '../testing/deferred';
import {
  type AuthSessionOptions,
  AuthSessionController,
  type AuthSessionServices,
} from './authSessionController';
import { FirebaseAuthFlowError, ProviderSignInError } from './errors';
import type { AuthSession, SignInAttempt, SignInResult } from './session';
import type { ProviderSignInOptions } from './sdk';
import { recordingAnalytics } from './testing/identityPage';

function session(uid: string): AuthSession {
  return { uid, displayName: null, email: null, photoUrl: null };
}

const attempt: SignInAttempt = { entry: 'settings', provider: 'google', attempt_id: 'a-1' };

function fakeServices(label: 'main' | 'pet') {
  const recorder = recordingAnalytics();
  let report: (session: AuthSession | null) => void = () => {};
  const services = {
    subscribe: vi.fn((callback: (session: AuthSession | null) => void) => {
      report = callback;
      return () => {};
    }),
    signIn: vi.fn(
      async (
        _provider: SignInAttempt['provider'],
        _options: ProviderSignInOptions,
      ): Promise<SignInResult | null> => ({ session: session('u1'), account: 'existing' }),
    ),
    signOut: vi.fn(async () => {}),
    signOutIfUid: vi.fn(async (_uid: string) => {}),
    getIdToken: vi.fn(async () => 'token'),
    getIdTokenForUid: vi.fn(async () => 'token'),
    bridgeClient: () => (label === 'main' ? null : createSessionBridgeClient(label)),
    analytics: () => recorder.analytics,
    reload: vi.fn(),
  } satisfies AuthSessionServices;
  return { services, ...recorder, report: (value: AuthSession | null) => report(value) };
}

describe('the main window session (authority)', () => {
  let bridge: FakeBridge;
  let fake: ReturnType<typeof fakeServices>;
  let controller: AuthSessionController;

  async function start(options: Partial<AuthSessionOptions> = {}) {
    controller = new AuthSessionController({ authority: true, ...options }, fake.services);
    await controller.start();
    await bridge.settle();
  }

  const broadcasts = () =>
    bridge.emitted
      .filter((emit) => emit.event === 'auth://session-changed')
      .map((emit) => [emit.target, (emit.payload as { session: AuthSession | null }).session]);
  const lastBroadcast = () => broadcasts().slice(-4);
  const toAll = (value: AuthSession | null) =>
    ['pet', 'screensaver', 'ask', 'report'].map((target) => [target, value]);
  const finished = () =>
    fake.tracked
      .filter((entry) => entry.event === 'sign_in_attempt_finished')
      .map((entry) => entry.properties);

  beforeEach(() => {
    bridge = createFakeBridge({ label: 'main' });
    fake = fakeServices('main');
  });
  afterEach(() => {
    controller.stop();
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  it('follows the auth state and hands every value to the four bridged windows', async () => {
    await start();
    expect(controller.getState()).toEqual({ authSession: null, authReady: false, authError: null });

    fake.report(session('u1'));
    await bridge.settle();
    expect(controller.getState()).toMatchObject({ authSession: session('u1'), authReady: true });
    fake.report(null);
    await bridge.settle();

    expect(broadcasts()).toEqual([...toAll(session('u1')), ...toAll(null)]);
  });

  it('serves the bridge: session requests are answered once the state is known', async () => {
    await start();
    bridge.deliver('auth://session-request', { targetLabel: 'ask', version: 1 }, 'ask');
    await bridge.settle();
    expect(broadcasts()).toEqual([]);

    fake.report(session('u1'));
    bridge.deliver('auth://session-request', { targetLabel: 'ask', version: 1 }, 'ask');
    await bridge.settle();
    expect(broadcasts().slice(4)).toEqual([['ask', session('u1')]]);
  });

  it('a sign-out request for an account not signed in answers ok without signing out', async () => {
    const beforeSignOut = vi.fn();
    await start({ beforeSignOut });
    fake.report(session('u1'));
    const requestId = crypto.randomUUID();

    bridge.deliver(
      'auth://sign-out-request',
      { requestId, expectedUid: 'u2', targetLabel: 'pet', version: 1 },
      'pet',
    );
    await bridge.settle();

    expect(bridge.emitted.at(-1)).toEqual({
      event: `auth://sign-out-response/${requestId}`,
      payload: { ok: true, error: null, version: 1 },
      target: 'pet',
    });
    expect(fake.services.signOutIfUid).not.toHaveBeenCalled();
    expect(beforeSignOut).not.toHaveBeenCalled();
  });

  it('a bridged sign-out runs the pre-sign-out step first', async () => {
    const order: string[] = [];
    await start({ beforeSignOut: () => void order.push('close ask') });
    fake.services.signOutIfUid.mockImplementation(async () => void order.push('sign out'));
    fake.report(session('u1'));

    bridge.deliver(
      'auth://sign-out-request',
      { requestId: crypto.randomUUID(), expectedUid: 'u1', targetLabel: 'report', version: 1 },
      'report',
    );
    await bridge.settle();

    expect(order).toEqual(['close ask', 'sign out']);
  });

  it('invalidation hides the account from every window until the next sign-in', async () => {
    await start();
    fake.report(session('u1'));

    controller.invalidateAuthSessionForReauthentication();
    await bridge.settle();
    expect(controller.getState().authSession).toBeNull();
    expect(lastBroadcast()).toEqual(toAll(null));

    // The SDK reports its user again while the new sign-in runs: still hidden.
    const signingIn = deferred<SignInResult | null>();
    fake.services.signIn.mockReturnValueOnce(signingIn.promise);
    const result = controller.signInWithProvider(attempt);
    fake.report(session('u1'));
    await bridge.settle();
    expect(controller.getState().authSession).toBeNull();
    expect(lastBroadcast()).toEqual(toAll(null));

    signingIn.resolve({ session: session('u2'), account: 'existing' });
    await result;
    await bridge.settle();

    expect(fake.services.signIn).toHaveBeenCalledWith(
      'google',
      expect.objectContaining({ forceReauth: true }),
    );
    expect(controller.getState().authSession).toEqual(session('u2'));
    expect(lastBroadcast()).toEqual(toAll(session('u2')));
    // Cleared: the next sign-in may reuse the session.
    await controller.signInWithProvider(attempt);
    expect(fake.services.signIn).toHaveBeenLastCalledWith(
      'google',
      expect.objectContaining({ forceReauth: false }),
    );
  });

  const signedIn = (account: SignInResult['account']) => async () => ({
    session: session('u1'),
    account,
  });
  const failing = (error: unknown) => async () => {
    throw error;
  };
  it.each<[string, () => Promise<SignInResult | null>, Record<string, unknown>]>([
    ['a new account', signedIn('new'), { outcome: 'registered', uid: 'u1' }],
    ['a known account', signedIn('existing'), { outcome: 'signed_in', uid: 'u1' }],
    ['an unknown status', signedIn('unknown'), { outcome: 'account_status_unknown', uid: 'u1' }],
    ['a reused session', signedIn('reused_session'), { outcome: 'session_reused', uid: 'u1' }],
    ['a superseded wait', async () => null, { outcome: 'superseded' }],
    [
      'a cancel in the browser',
      failing(new ProviderSignInError('Google refused sign-in: access_denied', 'cancelled')),
      { outcome: 'cancelled' },
    ],
    [
      'a time-out',
      failing(new ProviderSignInError('Google sign-in timed out. Please try again.', 'timed_out')),
      { outcome: 'timed_out' },
    ],
    ['any other failure', failing(new Error('network down')), { outcome: 'failed' }],
  ])('tracks %s', async (_case, outcome, properties) => {
    await start();
    fake.services.signIn.mockImplementationOnce(outcome);

    await controller.signInWithProvider(attempt);

    expect(finished()).toEqual([{ ...attempt, ...properties }]);
  });

  it('tracks the browser return with the attempt', async () => {
    await start();
    fake.services.signIn.mockImplementationOnce(async (_provider, options) => {
      options.onBrowserReturned?.();
      return null;
    });
    await controller.signInWithProvider(attempt);

    expect(fake.tracked[0]).toEqual({ event: 'sign_in_browser_returned', properties: attempt });
  });

  it('shows the failure text, cleared by the next attempt', async () => {
    await start();
    fake.services.signIn.mockRejectedValueOnce(
      new FirebaseAuthFlowError('missing-config', { keys: 'VITE_FIREBASE_APP_ID' }),
    );
    await controller.signInWithProvider(attempt);
    expect(controller.getState().authError).toBe(
      'Firebase Web sign-in is not configured. Missing VITE_FIREBASE_APP_ID.',
    );

    await controller.signInWithProvider(attempt);
    expect(controller.getState().authError).toBeNull();
  });

  it('signs out after the pre-sign-out step, and shows a failure', async () => {
    const closing = deferred<void>();
    await start({ beforeSignOut: () => closing.promise });
    fake.report(session('u1'));

    const signingOut = controller.signOutAccount();
    await bridge.settle();
    expect(fake.services.signOut).not.toHaveBeenCalled();
    closing.resolve();
    await signingOut;
    expect(fake.services.signOut).toHaveBeenCalledOnce();
    expect(controller.getState().authSession).toBeNull();

    controller.configure({ beforeSignOut: undefined });
    fake.services.signOut.mockRejectedValueOnce(new Error('sign-out refused'));
    await controller.signOutAccount();
    expect(controller.getState().authError).toBe('sign-out refused');
  });

  it('sets the analytics identity from the session and checks each signed-in attempt', async () => {
    const changes: (string | null)[] = [];
    await start({ beforeAnalyticsIdentityChange: (uid) => void changes.push(uid) });
    const { analytics, state } = fake;

    fake.report(null);
    await vi.waitFor(() => expect(changes).toEqual([null]));
    expect(analytics.resetAnalyticsUser).not.toHaveBeenCalled();

    state.ready = true;
    await controller.signInWithProvider(attempt);
    await vi.waitFor(() => expect(changes).toEqual([null, 'u1']));
    expect(analytics.identifyAnalyticsUser).toHaveBeenCalledWith(session('u1'));

    await controller.signOutAccount();
    await vi.waitFor(() => expect(changes).toEqual([null, 'u1', null]));
    expect(analytics.resetAnalyticsUser).toHaveBeenCalledOnce();

    const checked = fake.tracked
      .filter((entry) => entry.event === 'sign_in_analytics_identity_checked')
      .map((entry) => entry.properties);
    expect(checked).toEqual([{ ...attempt, outcome: 'matched' }]);
  });

  it.each([
    ['before', true],
    ['after', false],
  ])('hands the first identity to a step configured %s the session is known', async (_when, early) => {
    const changes: (string | null)[] = [];
    const step = (uid: string | null) => void changes.push(uid);
    await start(early ? { beforeAnalyticsIdentityChange: step } : {});
    fake.report(session('u1'));
    if (!early) {
      await vi.waitFor(() => expect(fake.analytics.identifyAnalyticsUser).toHaveBeenCalled());
      controller.configure({ beforeAnalyticsIdentityChange: step });
    }
    await vi.waitFor(() => expect(changes).toEqual(['u1']));
    controller.configure({ beforeAnalyticsIdentityChange: step });
    await bridge.settle();
    expect(changes).toEqual(['u1']);
    expect(fake.analytics.identifyAnalyticsUser).toHaveBeenCalledOnce();
  });

  it.each([
    // analytics user id after the sign-in, the session afterwards, outcome
    ['u1', 'u1', 'matched'],
    [null, 'u1', 'missing'],
    ['u9', 'u1', 'different'],
    ['u2', 'u2', 'session_changed'],
  ])('analytics user %j, session %j: the attempt is %s', async (userId, uid, outcome) => {
    await start();
    fake.report(session('u1'));
    fake.analytics.identifyAnalyticsUser.mockImplementation(() => {});
    await controller.signInWithProvider(attempt);
    fake.state.userId = userId;
    fake.state.ready = true;
    // The next auth state (a token refresh of the same account, or another account).
    fake.report(session(uid));

    await vi.waitFor(() =>
      expect(
        fake.tracked.filter((entry) => entry.event === 'sign_in_analytics_identity_checked'),
      ).toEqual([
        { event: 'sign_in_analytics_identity_checked', properties: { ...attempt, outcome } },
      ]),
    );
  });

  it('logs each broadcast that could not be delivered', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await start();
    bridge.fail('plugin:event|emit_to', 'event service unavailable');

    fake.report(null);
    await bridge.settle();

    expect(warn.mock.calls).toEqual(
      Array(4).fill(['[auth bridge] session delivery failed', 'event service unavailable']),
    );
    expect(controller.getState().authReady).toBe(true);
  });

  it('a failed bridge start is logged and shown', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.fail('plugin:event|listen', 'event service unavailable');

    await start();

    expect(error).toHaveBeenCalledWith(
      '[auth bridge] authority listener setup failed',
      'event service unavailable',
    );
    expect(controller.getState().authError).toBe('event service unavailable');
  });
});

describe('a bridged window session (listener)', () => {
  let bridge: FakeBridge;
  let fake: ReturnType<typeof fakeServices>;
  let controller: AuthSessionController;

  beforeEach(async () => {
    vi.useFakeTimers();
    bridge = createFakeBridge({ label: 'pet' });
    fake = fakeServices('pet');
    controller = new AuthSessionController({ authority: false }, fake.services);
  });
  afterEach(() => {
    controller.stop();
    bridge.uninstall();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  const requests = () =>
    bridge.emitted.filter((emit) => emit.event === 'auth://session-request');
  const fromMain = (value: AuthSession | null) =>
    bridge.deliver('auth://session-changed', { session: value, version: 1 }, 'main');

  it('asks for the session at 0, 250, 1,000 and 3,000 ms', async () => {
    await controller.start();
    await vi.advanceTimersByTimeAsync(5_000);

    expect(requests()).toEqual(
      Array(4).fill({
        event: 'auth://session-request',
        payload: { targetLabel: 'pet', version: 1 },
        target: 'main',
      }),
    );
    expect(controller.getState().authReady).toBe(false);
  });

  it('stops asking once a session arrived', async () => {
    await controller.start();
    await vi.advanceTimersByTimeAsync(300);
    fromMain(session('u1'));
    await vi.advanceTimersByTimeAsync(5_000);

    expect(requests()).toHaveLength(2);
    expect(controller.getState()).toMatchObject({ authSession: session('u1'), authReady: true });
  });

  it('reloads once on a change of account, not for the first value or the same one', async () => {
    await controller.start();
    fromMain(null);
    fromMain(null);
    expect(fake.services.reload).not.toHaveBeenCalled();

    fromMain(session('u1'));
    expect(controller.getState()).toEqual({ authSession: null, authReady: false, authError: null });
    fromMain(session('u2'));

    expect(fake.services.reload).toHaveBeenCalledOnce();
  });

  it('a failed listener setup is logged and shown, and nothing is asked', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.fail('plugin:event|listen', 'event service unavailable');

    await controller.start();
    await vi.advanceTimersByTimeAsync(5_000);

    expect(error).toHaveBeenCalledWith(
      '[auth bridge] session listener setup failed',
      'event service unavailable',
    );
    expect(controller.getState().authError).toBe('event service unavailable');
    expect(requests()).toEqual([]);
  });
});
