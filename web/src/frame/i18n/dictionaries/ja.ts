import type { EnglishDictionary } from './en';
import type { Overrides } from './types';

export const ja: Overrides<EnglishDictionary> = {
  ui: {
    viewLoad: {
      failed: 'このウィンドウを読み込めませんでした。',
      reload: '再読み込み',
    },
  },
  pet: {
    openAsk: 'Ask を開く',
  },
  documentNetwork: {
    signInRequired: '続行するにはサインインしてください。',
    refreshSessionExpired: 'セッションの有効期限が切れました。もう一度サインインしてください。',
    sessionEnded: 'セッションが終了しました。もう一度サインインしてください。',
    sessionExpired: 'セッションの有効期限が切れました。もう一度サインインしてください。',
    authenticationFailed: '認証に失敗しました。',
    signInIncomplete: 'サインインが完了しませんでした。もう一度お試しください。',
  },
  app: {
    account: {
      configMissing: 'Firebase Web のサインインが設定されていません。不足している設定: {keys}。',
      googleCredentialMissing:
        'Google でのサインインは完了しましたが、Firebase へのサインインに使う認証情報が返されませんでした。',
      desktopRequired:
        'Google のシステムブラウザでのサインインは、通常の localhost ブラウザではなく Corvelle アプリの中で行う必要があります。',
      deleteFailed: 'アカウントを削除できませんでした。もう一度お試しください。',
    },
  },
};
