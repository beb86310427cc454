// The identity service's build settings, read at every call so tests can stub them.
import { buildSettings, RELEASE_CHANNEL } from '../api/buildSettings';

// The five settings sign-in needs, in the order a missing-settings message names them.
export const FIREBASE_CONFIG_KEYS = [
  'VITE_FIREBASE_API_KEY',
  'VITE_FIREBASE_APP_ID',
  'VITE_FIREBASE_AUTH_DOMAIN',
  'VITE_FIREBASE_PROJECT_ID',
  'VITE_FIREBASE_STORAGE_BUCKET',
] as const;
type FirebaseConfigKey = (typeof FIREBASE_CONFIG_KEYS)[number];

export interface FirebaseAppOptions {
  readonly apiKey: string;
  readonly appId: string;
  readonly authDomain: string;
  readonly projectId: string;
  readonly storageBucket: string;
}

// Each name spelled out, so the build replaces it with its value.
function configValues(): Record<FirebaseConfigKey, string> {
  return {
    VITE_FIREBASE_API_KEY: (import.meta.env.VITE_FIREBASE_API_KEY ?? '').trim(),
    VITE_FIREBASE_APP_ID: (import.meta.env.VITE_FIREBASE_APP_ID ?? '').trim(),
    VITE_FIREBASE_AUTH_DOMAIN: (import.meta.env.VITE_FIREBASE_AUTH_DOMAIN ?? '').trim(),
    VITE_FIREBASE_PROJECT_ID: (import.meta.env.VITE_FIREBASE_PROJECT_ID ?? '').trim(),
    VITE_FIREBASE_STORAGE_BUCKET: (import.meta.env.VITE_FIREBASE_STORAGE_BUCKET ?? '').trim(),
  };
}

export function missingFirebaseConfigKeys(): FirebaseConfigKey[] {
  const values = configValues();
  return FIREBASE_CONFIG_KEYS.filter((key) => values[key] === '');
}

export function isFirebaseAuthConfigured(): boolean {
  return missingFirebaseConfigKeys().length === 0;
}

export function firebaseAppOptions(): FirebaseAppOptions {
  const values = configValues();
  return {
    apiKey: values.VITE_FIREBASE_API_KEY,
    appId: values.VITE_FIREBASE_APP_ID,
    authDomain: values.VITE_FIREBASE_AUTH_DOMAIN,
    projectId: values.VITE_FIREBASE_PROJECT_ID,
    storageBucket: values.VITE_FIREBASE_STORAGE_BUCKET,
  };
}

// Handed to the native Google sign-in, which reports an empty one itself.
export function googleClientSettings(): { clientId: string; clientSecret: string } {
  return {
    clientId: import.meta.env.VITE_GOOGLE_OAUTH_CLIENT_ID ?? '',
    clientSecret: import.meta.env.VITE_GOOGLE_OAUTH_CLIENT_SECRET ?? '',
  };
}

// The local identity service to sign in with, or null. Release builds never use one: their
// accounts must live in the real service.
let emulatorRefusalReported = false;

export function authEmulatorUrl(): string | null {
  const url = (import.meta.env.VITE_FIREBASE_AUTH_EMULATOR_URL ?? '').trim();
  if (url === '') {
    return null;
  }
  if (buildSettings().channel === RELEASE_CHANNEL) {
    if (!emulatorRefusalReported) {
      emulatorRefusalReported = true;
      console.error('[auth] identity emulator setting ignored: this is a release build');
    }
    return null;
  }
  return url;
}
