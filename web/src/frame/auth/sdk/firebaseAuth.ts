// The identity SDK's auth object of this page and its persistence.
import { getApps, initializeApp } from 'firebase/app';
import {
  type Auth,
  browserLocalPersistence,
  connectAuthEmulator,
  getAuth,
  initializeAuth,
  setPersistence,
} from 'firebase/auth';

import { FirebaseAuthFlowError } from '../errors';
import { firebaseAuthLocale, followFirebaseAuthLocale } from '../authLocale';
import {
  authEmulatorUrl,
  firebaseAppOptions,
  isFirebaseAuthConfigured,
  missingFirebaseConfigKeys,
} from '../settings';

let auth: Auth | null = null;
let persistence: Promise<void> | null = null;

followFirebaseAuthLocale((locale) => {
  if (auth !== null) {
    auth.languageCode = locale;
  }
});

export function firebaseAuthCreated(): boolean {
  return auth !== null;
}

// Created on first use. Sign-in runs through credentials only, so the auth object is made
// without the pop-up and redirect machinery, which would load the service's pages into ours.
export function getFirebaseAuth(): Auth {
  if (auth !== null) {
    return auth;
  }
  if (!isFirebaseAuthConfigured()) {
    throw new FirebaseAuthFlowError('missing-config', {
      keys: missingFirebaseConfigKeys().join(', '),
    });
  }
  const app = getApps()[0] ?? initializeApp(firebaseAppOptions());
  let created: Auth;
  try {
    created = initializeAuth(app, { persistence: browserLocalPersistence });
    const emulator = authEmulatorUrl();
    if (emulator !== null) {
      connectAuthEmulator(created, emulator, { disableWarnings: true });
    }
  } catch (error) {
    // The page's app already has its auth object.
    if ((error as { code?: unknown }).code !== 'auth/already-initialized') {
      throw error;
    }
    created = getAuth(app);
  }
  created.languageCode = firebaseAuthLocale();
  auth = created;
  return created;
}

// Local-storage persistence, set once per page; every operation awaits the same call.
export function ensurePersistence(target: Auth): Promise<void> {
  persistence ??= setPersistence(target, browserLocalPersistence);
  return persistence;
}
