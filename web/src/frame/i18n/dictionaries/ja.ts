import type { EnglishDictionary } from './en';
import type { Overrides } from './types';

export const ja: Overrides<EnglishDictionary> = {
  ui: {
    viewLoad: {
      failed: 'このウィンドウを読み込めませんでした。',
      reload: '再読み込み',
    },
  },
  documentNetwork: {
    signInRequired: '続行するにはサインインしてください。',
    refreshSessionExpired: 'セッションの有効期限が切れました。もう一度サインインしてください。',
    sessionEnded: 'セッションが終了しました。もう一度サインインしてください。',
    sessionExpired: 'セッションの有効期限が切れました。もう一度サインインしてください。',
    authenticationFailed: '認証に失敗しました。',
  },
};
