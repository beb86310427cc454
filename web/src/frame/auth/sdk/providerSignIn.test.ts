// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import type { FakeBridge, SignInError } from '../../bridge';
import { createFakeFirebase, type FakeFirebase, fakeUser } from '../testing/fakeFirebase';
import {
  loadIdentityPage,
  stubIdentitySettings,
  type TrackedEvent,
  WARM_UP_LIMIT_MS,
  warmUpIdentityPage,
} from '../testing/identityPage';

const firebase = vi.hoisted(() => ({ fake: null as unknown as FakeFirebase }));
vi.mock('firebase/app', async () =>
  (await import('../testing/fakeFirebase')).delegate(() => firebase.fake.app),
);
vi.mock('firebase/auth', async () =>
  (await import('../testing/fakeFirebase')).delegate(() => firebase.fake.authModule),
);

type Page = Awaited<ReturnType<typeof loadIdentityPage>>;

const APPLE_USER = JSON.stringify({ name: { firstName: '  Ann  ', lastName: '' } });

describe('sign-in with a provider', () => {
  beforeAll(async () => {
    firebase.fake = createFakeFirebase();
    await warmUpIdentityPage();
  }, WARM_UP_LIMIT_MS);
  let page: Page;
  let bridge: FakeBridge;
  let tracked: TrackedEvent[];
  // What happened, in order: native commands and the SDK's steps.
  let steps: string[];

  beforeEach(async () => {
    firebase.fake = createFakeFirebase();
    stubIdentitySettings({ VITE_API_BASE_URL: 'http://127.0.0.1:8080//' });
    page = await loadIdentityPage();
    ({ bridge, tracked } = page);
    window.__zorlanBridge = new Promise(() => {});
    steps = [];
    const answers: Record<string, unknown> = {
      start_google_oauth: { idToken: 'google-id', accessToken: 'google-access' },
      start_facebook_oauth: { accessToken: 'facebook-access' },
      start_apple_oauth: { idToken: 'apple-id', rawNonce: 'nonce', user: APPLE_USER },
      cancel_other_oauth_polls: null,
    };
    for (const [command, answer] of Object.entries(answers)) {
      bridge.handle(command, (args) => {
        steps.push(`${command} ${JSON.stringify(args)}`);
        return answer;
      });
    }
    const { authModule } = firebase.fake;
    authModule.signInWithCredential.mockImplementation(async (_auth, credential) => {
      steps.push(`signInWithCredential ${credential.providerId}`);
      firebase.fake.setUser(firebase.fake.state.nextUser);
      return { user: firebase.fake.state.nextUser, credential };
    });
    authModule.updateProfile.mockImplementation(async (user, profile) => {
      steps.push(`updateProfile ${profile.displayName}`);
      user.displayName = profile.displayName ?? null;
    });
  });
  afterEach(() => {
    delete window.__zorlanBridge;
    bridge.uninstall();
    window.localStorage.clear();
    vi.unstubAllEnvs();
    vi.restoreAllMocks();
  });

  const signIn = (provider: 'google' | 'facebook' | 'apple', options = {}) =>
    page.sdk.signInWithFirebaseProvider(provider, options);

  it('Google: the native credential, then the SDK, then the other waits end', async () => {
    const onBrowserReturned = vi.fn();
    const result = await signIn('google', { onBrowserReturned });
    await bridge.settle();

    expect(steps).toEqual([
      'start_google_oauth {"config":{"clientId":"corvelle-local-client",' +
        '"clientSecret":"corvelle-local-secret"}}',
      'signInWithCredential google.com',
      'cancel_other_oauth_polls {"provider":"google"}',
    ]);
    expect(firebase.fake.authModule.GoogleAuthProvider.credential).toHaveBeenCalledWith(
      'google-id',
      'google-access',
    );
    expect(onBrowserReturned).toHaveBeenCalledOnce();
    expect(result).toEqual({
      session: {
        uid: 'u-signed-in',
        displayName: null,
        email: 'u-signed-in@example.test',
        photoUrl: null,
      },
      account: 'existing',
    });
  });

  it('Facebook: the start command gets the back-end base address', async () => {
    await signIn('facebook');
    await bridge.settle();

    expect(steps).toEqual([
      'start_facebook_oauth {"config":{"serverBaseUrl":"http://127.0.0.1:8080"}}',
      'signInWithCredential facebook.com',
      'cancel_other_oauth_polls {"provider":"facebook"}',
    ]);
    expect(firebase.fake.authModule.FacebookAuthProvider.credential).toHaveBeenCalledWith(
      'facebook-access',
    );
  });

  it('Apple: the nonce credential, the name given at first, then the other waits end', async () => {
    const result = await signIn('apple');
    await bridge.settle();

    expect(steps).toEqual([
      'start_apple_oauth {"config":{"serverBaseUrl":"http://127.0.0.1:8080"}}',
      'signInWithCredential apple.com',
      'updateProfile Ann',
      'cancel_other_oauth_polls {"provider":"apple"}',
    ]);
    const [, credential] = firebase.fake.authModule.signInWithCredential.mock.calls[0] ?? [];
    expect(credential).toEqual({ providerId: 'apple.com', idToken: 'apple-id', rawNonce: 'nonce' });
    expect(result?.session.displayName).toBe('Ann');
  });

  it.each([
    ['an account with a name keeps it', JSON.stringify({ name: { firstName: 'Bo' } }), 'Cy'],
    ['an unreadable user text changes nothing', '{"name":', null],
    ['a blank name changes nothing', JSON.stringify({ name: { firstName: ' ' } }), null],
  ])('Apple: %s', async (_case, user, existingName) => {
    firebase.fake.state.nextUser = fakeUser('u-apple', { displayName: existingName });
    bridge.handle('start_apple_oauth', () => ({ idToken: 'apple-id', rawNonce: 'nonce', user }));

    const result = await signIn('apple');

    expect(firebase.fake.authModule.updateProfile).not.toHaveBeenCalled();
    expect(result?.session.displayName).toBe(existingName);
  });

  it.each([
    ['Bo', 'Lee', 'Bo Lee'],
    [' ', ' Lee ', 'Lee'],
    [7, 'Lee', 'Lee'],
  ])('Apple: first name %j and last name %j give %j', (firstName, lastName, expected) => {
    expect(page.sdk.appleDisplayName(JSON.stringify({ name: { firstName, lastName } }))).toBe(
      expected,
    );
  });

  it('a failed Apple name update is only logged', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const failure = new Error('profile refused');
    firebase.fake.authModule.updateProfile.mockRejectedValueOnce(failure);

    await expect(signIn('apple')).resolves.toMatchObject({ account: 'existing' });
    expect(warn).toHaveBeenCalledWith('Failed to apply Apple displayName:', failure);
  });

  it.each([
    [true, 'new'],
    [false, 'existing'],
    [null, 'unknown'],
  ] as const)('isNewUser %s reads as account %s', async (isNewUser, account) => {
    firebase.fake.state.isNewUser = isNewUser;
    const result = await signIn('google');

    expect(result?.account).toBe(account);
    const seen = window.localStorage.getItem('superpowers-discovery-seen:v1:u-signed-in');
    expect(seen).toBe(account === 'new' ? '1' : null);
    const registered = { user_id: 'u-signed-in', provider: 'google' };
    expect(tracked.filter((entry) => entry.event === 'registration_completed')).toEqual(
      account === 'new' ? [{ event: 'registration_completed', properties: registered }] : [],
    );
  });

  it('reuses a signed-in account without the browser unless asked to sign in again', async () => {
    firebase.fake.setUser(fakeUser('u1'));

    await expect(signIn('google')).resolves.toMatchObject({
      session: { uid: 'u1' },
      account: 'reused_session',
    });
    expect(steps).toEqual([]);

    await expect(signIn('google', { forceReauth: true })).resolves.toMatchObject({
      account: 'existing',
    });
    expect(steps[0]).toMatch(/^start_google_oauth/);
  });

  it('a Google answer without an ID token fails with google-credential-missing', async () => {
    bridge.handle('start_google_oauth', () => ({ accessToken: 'google-access' }));

    await expect(signIn('google')).rejects.toMatchObject({
      name: 'FirebaseAuthFlowError',
      code: 'google-credential-missing',
    });
    expect(firebase.fake.authModule.signInWithCredential).not.toHaveBeenCalled();
  });

  it('a superseded wait returns null without signing in', async () => {
    bridge.handle('start_facebook_oauth', () => null);
    const onBrowserReturned = vi.fn();

    await expect(signIn('facebook', { onBrowserReturned })).resolves.toBeNull();
    expect(onBrowserReturned).not.toHaveBeenCalled();
    expect(firebase.fake.authModule.signInWithCredential).not.toHaveBeenCalled();
  });

  const failure = (
    message: string,
    callbackReceived: boolean,
    outcome: SignInError['outcome'],
  ): SignInError => ({ message, callbackReceived, outcome });
  it.each<[SignInError, boolean]>([
    [failure('Google refused sign-in: access_denied', true, 'cancelled'), true],
    [failure('Google sign-in timed out. Please try again.', false, 'timed_out'), false],
    [failure('Failed to open the system browser: none', false, 'failed'), false],
  ])('a native failure %j becomes a provider sign-in error', async (error, returned) => {
    bridge.fail('start_google_oauth', error);
    const onBrowserReturned = vi.fn();

    await expect(signIn('google', { onBrowserReturned })).rejects.toMatchObject({
      name: 'ProviderSignInError',
      message: error.message,
      outcome: error.outcome,
    });
    expect(onBrowserReturned).toHaveBeenCalledTimes(returned ? 1 : 0);
  });

  it('an error that is not a sign-in record passes through', async () => {
    bridge.fail('start_google_oauth', 'Command start_google_oauth not found');

    await expect(signIn('google')).rejects.toBe('Command start_google_oauth not found');
  });

  it('outside the application the sign-in is desktop-required, before any command', async () => {
    delete window.__zorlanBridge;

    await expect(signIn('apple')).rejects.toMatchObject({
      name: 'FirebaseAuthFlowError',
      code: 'desktop-required',
    });
    expect(bridge.calls).toEqual([]);
  });

  it('a failed cancel of the other waits is only logged', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    bridge.fail('cancel_other_oauth_polls', 'OAuth provider is empty.');

    await expect(signIn('google')).resolves.toMatchObject({ account: 'existing' });
    await bridge.settle();
    expect(warn).toHaveBeenCalledWith(
      'Failed to cancel other OAuth polls:',
      'OAuth provider is empty.',
    );
  });
});
