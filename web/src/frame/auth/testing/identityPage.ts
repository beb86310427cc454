// A fresh page for the identity module's tests: new module state, a fake bridge, the test's
// identity settings and an analytics recorder.
import { vi } from 'vitest';

import type { SignInAnalytics } from '../signInAnalytics';

export const IDENTITY_SETTINGS = {
  VITE_FIREBASE_API_KEY: 'demo-api-key',
  VITE_FIREBASE_APP_ID: 'demo-corvelle-app',
  VITE_FIREBASE_AUTH_DOMAIN: 'demo-corvelle.firebaseapp.com',
  VITE_FIREBASE_PROJECT_ID: 'demo-corvelle',
  VITE_FIREBASE_STORAGE_BUCKET: 'demo-corvelle.appspot.com',
  VITE_GOOGLE_OAUTH_CLIENT_ID: 'corvelle-local-client',
  VITE_GOOGLE_OAUTH_CLIENT_SECRET: 'corvelle-local-secret',
  VITE_FIREBASE_AUTH_EMULATOR_URL: '',
  VITE_BUILD_CHANNEL: 'dev',
  VITE_API_BASE_URL: '',
} as const;

export function stubIdentitySettings(
  changes: Partial<Record<keyof typeof IDENTITY_SETTINGS, string>> = {},
): void {
  for (const [name, value] of Object.entries({ ...IDENTITY_SETTINGS, ...changes })) {
    vi.stubEnv(name, value);
  }
}

export interface TrackedEvent {
  readonly event: string;
  readonly properties: Readonly<Record<string, unknown>>;
}

// Analytics as sign-in sees it, recording what it is told.
export function recordingAnalytics(ready = false) {
  const tracked: TrackedEvent[] = [];
  const state = { ready, userId: null as string | null };
  const analytics = {
    track: vi.fn((event: string, properties: Readonly<Record<string, unknown>>) => {
      tracked.push({ event, properties });
    }),
    isAnalyticsReady: () => state.ready,
    getAnalyticsUserId: () => state.userId,
    identifyAnalyticsUser: vi.fn((session: { uid: string }) => {
      state.userId = session.uid;
    }),
    resetAnalyticsUser: vi.fn(() => {
      state.userId = null;
    }),
  } satisfies SignInAnalytics;
  return { analytics, tracked, state };
}

// Transforms the modules a page loads once, before the tests time themselves; each page then
// only evaluates them again. For beforeAll, with a generous limit.
export async function warmUpIdentityPage(): Promise<void> {
  await import('../../bridge/fakeBridge');
  await import('../sdk');
  await import('../index');
  await import('../../api/developmentConsole');
  await import('@testing-library/react');
}

export const WARM_UP_LIMIT_MS = 60_000;

// `label` is the window's; its query flag is put in the page's address.
export async function loadIdentityPage(label = 'main') {
  vi.resetModules();
  window.history.replaceState(null, '', label === 'main' ? '/' : `/?${label}`);
  const { createFakeBridge } = await import('../../bridge/fakeBridge');
  const bridge = createFakeBridge({ label });
  const sdk = await import('../sdk');
  const auth = await import('../index');
  const recorder = recordingAnalytics();
  auth.setSignInAnalytics(recorder.analytics);
  return { bridge, sdk, auth, ...recorder };
}
