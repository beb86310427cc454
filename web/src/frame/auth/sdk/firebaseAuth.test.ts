// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { deferred } from '../../testing/deferred';
import { createFakeFirebase, type FakeFirebase, fakeUser } from '../testing/fakeFirebase';
import {
  loadIdentityPage,
  stubIdentitySettings,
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

describe('the identity SDK of a page', () => {
  beforeAll(async () => {
    firebase.fake = createFakeFirebase();
    await warmUpIdentityPage();
  }, WARM_UP_LIMIT_MS);
  beforeEach(() => {
    firebase.fake = createFakeFirebase();
    stubIdentitySettings();
  });
  afterEach(() => {
    vi.unstubAllEnvs();
    vi.restoreAllMocks();
  });

  it('names exactly the missing settings, in their order', async () => {
    stubIdentitySettings({ VITE_FIREBASE_STORAGE_BUCKET: '', VITE_FIREBASE_APP_ID: ' ' });
    const { sdk, auth } = await loadIdentityPage();

    expect(auth.isFirebaseAuthConfigured()).toBe(false);
    expect(auth.missingFirebaseConfigKeys()).toEqual([
      'VITE_FIREBASE_APP_ID',
      'VITE_FIREBASE_STORAGE_BUCKET',
    ]);
    expect(() => sdk.getFirebaseAuth()).toThrow(
      expect.objectContaining({
        name: 'FirebaseAuthFlowError',
        code: 'missing-config',
        details: { keys: 'VITE_FIREBASE_APP_ID, VITE_FIREBASE_STORAGE_BUCKET' },
      }),
    );
    expect(firebase.fake.app.initializeApp).not.toHaveBeenCalled();
  });

  it('creates the auth object once, with the app options and the auth locale', async () => {
    const { sdk, auth } = await loadIdentityPage();
    auth.setFirebaseAuthLocale('ja');

    const first = sdk.getFirebaseAuth();
    expect(sdk.getFirebaseAuth()).toBe(first);
    expect(firebase.fake.app.initializeApp).toHaveBeenCalledExactlyOnceWith({
      apiKey: 'demo-api-key',
      appId: 'demo-corvelle-app',
      authDomain: 'demo-corvelle.firebaseapp.com',
      projectId: 'demo-corvelle',
      storageBucket: 'demo-corvelle.appspot.com',
    });
    // Credentials only: no pop-up or redirect resolver.
    expect(firebase.fake.authModule.initializeAuth).toHaveBeenCalledExactlyOnceWith(
      expect.anything(),
      { persistence: firebase.fake.authModule.browserLocalPersistence },
    );
    expect(first.languageCode).toBe('ja');

    auth.setFirebaseAuthLocale('ko');
    expect(first.languageCode).toBe('ko');
    auth.setFirebaseAuthLocale('');
    expect(first.languageCode).toBe('en');
  });

  it('takes the page app already initialised', async () => {
    const existing = { options: { projectId: 'other' } };
    firebase.fake.state.apps.push(existing);
    const { sdk } = await loadIdentityPage();

    sdk.getFirebaseAuth();

    expect(firebase.fake.app.initializeApp).not.toHaveBeenCalled();
    expect(firebase.fake.authModule.initializeAuth.mock.calls[0]?.[0]).toBe(existing);
  });

  it.each([
    // channel, emulator setting, connected, console errors
    ['dev', 'http://127.0.0.1:9099', true, 0],
    ['dev', '', false, 0],
    ['prod', 'http://127.0.0.1:9099', false, 1],
  ])('a %s build with emulator %j connects: %s', async (channel, url, connected, errors) => {
    stubIdentitySettings({ VITE_BUILD_CHANNEL: channel, VITE_FIREBASE_AUTH_EMULATOR_URL: url });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { sdk } = await loadIdentityPage();

    const created = sdk.getFirebaseAuth();
    sdk.getFirebaseAuth();
    await sdk.getIdToken();

    expect(firebase.fake.authModule.connectAuthEmulator.mock.calls).toEqual(
      connected ? [[created, url, { disableWarnings: true }]] : [],
    );
    expect(error).toHaveBeenCalledTimes(errors);
  });

  it('sets local-storage persistence once for all operations of the page', async () => {
    const persisting = deferred<void>();
    firebase.fake.authModule.setPersistence.mockReturnValueOnce(persisting.promise);
    firebase.fake.setUser(fakeUser('u1'));
    const { sdk } = await loadIdentityPage();

    const work = Promise.all([
      sdk.getIdToken(),
      sdk.getIdTokenForUid('u1'),
      sdk.signOutFirebaseIfUid('u2'),
    ]);
    await Promise.resolve();
    expect(firebase.fake.auth.currentUser?.getIdToken).not.toHaveBeenCalled();
    persisting.resolve();

    await expect(work).resolves.toEqual(['u1-token', 'u1-token', undefined]);
    expect(firebase.fake.authModule.setPersistence).toHaveBeenCalledExactlyOnceWith(
      firebase.fake.auth,
      firebase.fake.authModule.browserLocalPersistence,
    );
  });

  it('hands out a token for the named account only, also across a switch', async () => {
    const { sdk } = await loadIdentityPage();
    const first = fakeUser('u1');
    firebase.fake.setUser(first);

    await expect(sdk.getIdTokenForUid('u1', true)).resolves.toBe('u1-token-forced');
    await expect(sdk.getIdTokenForUid('u2')).resolves.toBeNull();

    const fetching = deferred<string>();
    first.getIdToken.mockReturnValueOnce(fetching.promise);
    const token = sdk.getIdTokenForUid('u1');
    await vi.waitFor(() => expect(first.getIdToken).toHaveBeenCalledTimes(2));
    firebase.fake.setUser(fakeUser('u2'));
    fetching.resolve('u1-token');
    await expect(token).resolves.toBeNull();

    firebase.fake.setUser(null);
    await expect(sdk.getIdToken()).resolves.toBeNull();
  });

  it('signs out only the named account', async () => {
    const { sdk } = await loadIdentityPage();
    firebase.fake.setUser(fakeUser('u1'));

    await sdk.signOutFirebaseIfUid('u2');
    expect(firebase.fake.authModule.signOut).not.toHaveBeenCalled();
    await sdk.signOutFirebaseIfUid('u1');
    expect(firebase.fake.authModule.signOut).toHaveBeenCalledOnce();
    expect(firebase.fake.auth.currentUser).toBeNull();
  });

  it('without the settings, signing out does nothing and the session is null once', async () => {
    stubIdentitySettings({ VITE_FIREBASE_API_KEY: '' });
    const { sdk } = await loadIdentityPage();
    const sessions: unknown[] = [];

    await sdk.signOutFirebase();
    sdk.subscribeFirebaseAuth((session) => sessions.push(session))();

    expect(sessions).toEqual([null]);
    expect(firebase.fake.authModule.signOut).not.toHaveBeenCalled();
    expect(firebase.fake.authModule.initializeAuth).not.toHaveBeenCalled();
  });

  it('reports each auth state as a session, and null when persistence fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const failure = new Error('storage refused');
    firebase.fake.authModule.setPersistence.mockRejectedValueOnce(failure);
    const { sdk } = await loadIdentityPage();
    const sessions: unknown[] = [];

    const unsubscribe = sdk.subscribeFirebaseAuth((session) => sessions.push(session));
    await vi.waitFor(() => expect(sessions).toHaveLength(2));
    firebase.fake.setUser(
      fakeUser('u1', { displayName: 'Ann', photoURL: 'https://example.test/a.png' }),
    );
    unsubscribe();
    firebase.fake.setUser(null);

    expect(error).toHaveBeenCalledWith('Firebase auth persistence failed:', failure);
    expect(sessions).toEqual([
      null,
      null,
      {
        uid: 'u1',
        displayName: 'Ann',
        email: 'u1@example.test',
        photoUrl: 'https://example.test/a.png',
      },
    ]);
  });
});
