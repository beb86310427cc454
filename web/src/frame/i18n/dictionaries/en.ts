import type { DictionaryTree } from './types';

export const en = {
  ui: {
    viewLoad: {
      failed: 'This window could not be loaded.',
      reload: 'Reload',
    },
  },
  documentNetwork: {
    signInRequired: 'Sign in before continuing.',
    refreshSessionExpired: 'Session expired. Please sign in again.',
    sessionEnded: 'Session ended. Please sign in again.',
    sessionExpired: 'Session expired. Please sign in again.',
    authenticationFailed: 'Authentication failed.',
  },
} as const satisfies DictionaryTree;

export type EnglishDictionary = typeof en;
