import type { EnglishDictionary } from './en';
import type { Overrides } from './types';

export const ja: Overrides<EnglishDictionary> = {
  ui: {
    viewLoad: {
      failed: 'このウィンドウを読み込めませんでした。',
      reload: '再読み込み',
    },
  },
};
