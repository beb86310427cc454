import type { DictionaryTree } from './types';

export const en = {
  ui: {
    viewLoad: {
      failed: 'This window could not be loaded.',
      reload: 'Reload',
    },
  },
  pet: {
    openAsk: 'Open Ask',
  },
  documentNetwork: {
    signInRequired: 'Sign in before continuing.',
    refreshSessionExpired: 'Session expired. Please sign in again.',
    sessionEnded: 'Session ended. Please sign in again.',
    sessionExpired: 'Session expired. Please sign in again.',
    authenticationFailed: 'Authentication failed.',
    signInIncomplete: 'Sign-in did not complete. Please try again.',
  },
  app: {
    account: {
      configMissing: 'Firebase Web sign-in is not configured. Missing {keys}.',
      googleCredentialMissing:
        'Google sign-in finished, but no credential was returned for Firebase sign-in.',
      desktopRequired:
        'Google system-browser sign-in must run inside the Corvelle app, not a plain localhost browser.',
      deleteFailed: "We couldn't delete your account. Please try again.",
    },
  },
} as const satisfies DictionaryTree;

export type EnglishDictionary = typeof en;
