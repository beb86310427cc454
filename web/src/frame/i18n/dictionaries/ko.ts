import type { EnglishDictionary } from './en';
import type { Overrides } from './types';

export const ko: Overrides<EnglishDictionary> = {
  ui: {
    viewLoad: {
      failed: '이 창을 불러오지 못했습니다.',
      reload: '다시 불러오기',
    },
  },
  pet: {
    openAsk: 'Ask 열기',
  },
  documentNetwork: {
    signInRequired: '계속하려면 로그인하세요.',
    refreshSessionExpired: '세션이 만료되었습니다. 다시 로그인해 주세요.',
    sessionEnded: '세션이 종료되었습니다. 다시 로그인해 주세요.',
    sessionExpired: '세션이 만료되었습니다. 다시 로그인해 주세요.',
    authenticationFailed: '인증에 실패했습니다.',
    signInIncomplete: '로그인이 완료되지 않았습니다. 다시 시도해 주세요.',
  },
  app: {
    account: {
      configMissing: 'Firebase 웹 로그인이 구성되지 않았습니다. 누락된 설정: {keys}.',
      googleCredentialMissing:
        'Google 로그인은 완료되었지만 Firebase 로그인에 사용할 자격 증명이 반환되지 않았습니다.',
      desktopRequired:
        'Google 시스템 브라우저 로그인은 일반 localhost 브라우저가 아니라 Corvelle 앱 안에서 실행해야 합니다.',
      deleteFailed: '계정을 삭제하지 못했습니다. 다시 시도해 주세요.',
    },
  },
};
