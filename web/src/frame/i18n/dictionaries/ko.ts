import type { EnglishDictionary } from './en';
import type { Overrides } from './types';

export const ko: Overrides<EnglishDictionary> = {
  ui: {
    viewLoad: {
      failed: '이 창을 불러오지 못했습니다.',
      reload: '다시 불러오기',
    },
  },
};
