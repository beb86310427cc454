import type { DictionaryTree } from './types';

export const en = {
  ui: {
    viewLoad: {
      failed: 'This window could not be loaded.',
      reload: 'Reload',
    },
  },
} as const satisfies DictionaryTree;

export type EnglishDictionary = typeof en;
