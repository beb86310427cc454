// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeFirebase, type FakeFirebase, fakeUser } from './testing/fakeFirebase';
import {
  loadIdentityPage,
  stubIdentitySettings,
  WARM_UP_LIMIT_MS,
  warmUpIdentityPage,
} from './testing/identityPage';

const firebase = vi.hoisted(() => ({ fake: null as unknown as FakeFirebase }));
vi.mock('firebase/app', async () =>
  (await import('./testing/fakeFirebase')).delegate(() => firebase.fake.app),
);
vi.mock('firebase/auth', async () =>
  (await import('./testing/fakeFirebase')).delegate(() => firebase.fake.authModule),
);

// A page of the window `label`, started as the entry script starts it.
async function startPage(label: string) {
  const page = await loadIdentityPage(label);
  const controller = page.auth.startWindowAuthSession(window.location.search);
  const i18n = await import('../i18n');
  const api = await import('../api');
  const { exposeDevelopmentConsole } = await import('../api/developmentConsole');
  exposeDevelopmentConsole(window);
  const development = window.__zorlanDevelopment!;
  const { renderHook, act } = await import('@testing-library/react');
  await page.bridge.settle();
  return { ...page, controller, i18n, api, development, renderHook, act };
}

describe('the identity session of each window', () => {
  beforeAll(async () => {
    firebase.fake = createFakeFirebase();
    await warmUpIdentityPage();
  }, WARM_UP_LIMIT_MS);
  beforeEach(() => {
    firebase.fake = createFakeFirebase();
    stubIdentitySettings();
  });
  afterEach(() => {
    delete window.__zorlanDevelopment;
    vi.unstubAllEnvs();
    vi.restoreAllMocks();
    vi.useRealTimers();
  });

  it('the main window holds the session and lends it to the bridged windows', async () => {
    firebase.fake.setUser(fakeUser('u1'));
    const page = await startPage('main');
    await vi.waitFor(() => expect(page.controller?.getState().authReady).toBe(true));
    await page.bridge.settle();

    expect(page.controller?.authority).toBe(true);
    expect(page.bridge.emitted.map((emit) => emit.target)).toEqual([
      'pet',
      'screensaver',
      'ask',
      'report',
    ]);
    const requests = ['auth://session-request', 'auth://token-request', 'auth://sign-out-request'];
    for (const event of requests) {
      expect(page.bridge.listenerCount(event)).toBe(1);
    }
    // The back-end client's tokens come from the SDK here.
    await expect(page.api.getFirebaseIdToken()).resolves.toBe('u1-token');
    await expect(page.development.auth.token(true)).resolves.toBe('u1-token-forced');
    expect(page.development.auth.session()?.authSession?.uid).toBe('u1');
    expect(page.auth.startWindowAuthSession('')).toBe(page.controller);
  });

  it('a bridged window asks the main window, never the SDK, and shows what it hears', async () => {
    vi.useFakeTimers();
    const page = await startPage('ask');
    const { result } = page.renderHook(() => page.auth.useAuthSession());
    expect(result.current.authReady).toBe(false);

    void page.api.getFirebaseIdToken().catch(() => {});
    await page.development.sessionBridge.requestSession();
    // The session hook's own first request.
    await vi.advanceTimersByTimeAsync(0);
    await page.bridge.settle();
    const sent = page.bridge.emitted.map((emit) => `${emit.event} -> ${emit.target}`);
    expect(sent).toContain('auth://token-request -> main');
    expect(sent.filter((line) => line === 'auth://session-request -> main')).toHaveLength(2);
    expect(firebase.fake.authModule.initializeAuth).not.toHaveBeenCalled();

    const session = { uid: 'u1', displayName: 'Ann', email: null, photoUrl: null };
    page.act(() => {
      page.bridge.deliver('auth://session-changed', { session, version: 1 }, 'main');
    });
    expect(result.current).toMatchObject({ authSession: session, authReady: true });
    expect(page.development.sessionBridge.lastLearnedUid()).toBe('u1');
    await vi.advanceTimersByTimeAsync(5_000);
  });

  it('the other windows have no session, and the hook stays not ready', async () => {
    const page = await startPage('reminder');
    const { result } = page.renderHook(() => page.auth.useAuthSession());

    expect(page.controller).toBeNull();
    expect(result.current).toMatchObject({ authSession: null, authReady: false });
    await expect(page.development.auth.signIn('google')).rejects.toThrow(
      'this window has no identity session',
    );
    expect(() => page.development.sessionBridge.requestSession()).toThrow(
      'this window does not use the session bridge',
    );
    expect(page.bridge.emitted).toEqual([]);
  });

  it.each([
    ['main', true],
    ['pet', true],
    ['screensaver', true],
    ['ask', false],
    ['report', false],
    ['reminder', false],
  ])('the %s window gives the SDK its language: %s', async (label, follows) => {
    const page = await startPage(label);
    page.i18n.applyLocaleFromSettings({ locale: 'ko' });

    expect(page.auth.firebaseAuthLocale()).toBe(follows ? 'ko' : 'en');
  });
});
