import type { EnglishDictionary } from './en';
import type { Overrides } from './types';

export const ko: Overrides<EnglishDictionary> = {
  ui: {
    viewLoad: {
      failed: '이 창을 불러오지 못했습니다.',
      reload: '다시 불러오기',
    },
  },
  documentNetwork: {
    signInRequired: '계속하려면 로그인하세요.',
    refreshSessionExpired: '세션이 만료되었습니다. 다시 로그인해 주세요.',
    sessionEnded: '세션이 종료되었습니다. 다시 로그인해 주세요.',
    sessionExpired: '세션이 만료되었습니다. 다시 로그인해 주세요.',
    authenticationFailed: '인증에 실패했습니다.',
  },
};
