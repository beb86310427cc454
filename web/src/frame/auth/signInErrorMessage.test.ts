import { describe, expect, it } from 'vitest';

import { translationsFor } from '../i18n/translations';
import { FirebaseAuthFlowError, ProviderSignInError } from './errors';
import { NATIVE_SIGN_IN_TEXTS, signInErrorMessage } from './signInErrorMessage';

// One real message of each of the native side's English sign-in texts.
const NATIVE_MESSAGES = [
  'Google token exchange did not return an id_token.',
  'Failed to bind the local OAuth callback port: Address already in use (os error 98)',
  'Failed to open the system browser: no handler for https',
  'Failed while waiting for the Google sign-in callback: task panicked',
  'Google token exchange request failed: operation timed out',
  'Google token exchange failed (400 Bad Request): invalid_grant: Bad Request',
  'Failed to parse the Google token response: expected value at line 1 column 1',
  'Failed to configure the local sign-in callback: Resource temporarily unavailable',
  'Failed to read the Google sign-in callback: connection reset',
  'Google sign-in timed out. Please try again.',
  'Failed while waiting for the Apple sign-in callback: task panicked',
  'Failed while waiting for Facebook sign-in: task panicked',
  'Failed to read the Facebook callback: connection reset',
  'Facebook sign-in timed out. Please try again.',
  'Failed to read the Apple sign-in callback: connection reset',
  'Apple sign-in timed out. Please try again.',
  'Failed to configure the sign-in callback connection: bad file descriptor',
  'Failed to set the sign-in callback read timeout: invalid argument',
  'Failed to read the sign-in callback: unexpected end of file',
  // Multi-line detail is still the same text.
  'Failed to write the sign-in callback response: broken pipe\nwhile writing',
];

// Near misses: a whole-message match is required.
const OTHER_MESSAGES = [
  'Google sign-in timed out. Please try again. (2)',
  'Note: Google sign-in timed out. Please try again.',
  'Google refused sign-in: access_denied',
  'Google OAuth is not configured. Missing VITE_GOOGLE_OAUTH_CLIENT_ID.',
  'Google token exchange failed 400: invalid_grant',
];

const INCOMPLETE = {
  en: 'Sign-in did not complete. Please try again.',
  ja: 'サインインが完了しませんでした。もう一度お試しください。',
  ko: '로그인이 완료되지 않았습니다. 다시 시도해 주세요.',
} as const;

describe('sign-in failure messages', () => {
  it('knows each native text once', () => {
    const matches = NATIVE_MESSAGES.map((message) =>
      NATIVE_SIGN_IN_TEXTS.filter((pattern) => pattern.test(message)).length,
    );
    expect(NATIVE_SIGN_IN_TEXTS).toHaveLength(20);
    expect(matches).toEqual(NATIVE_MESSAGES.map(() => 1));
  });

  it.each(
    (['en', 'ja', 'ko'] as const).flatMap((locale) =>
      NATIVE_MESSAGES.map((message) => [locale, message] as const),
    ),
  )('in %s, %j', (locale, message) => {
    const shown = signInErrorMessage(
      new ProviderSignInError(message, 'failed'),
      locale,
      translationsFor(locale),
    );
    expect(shown).toBe(locale === 'en' ? message : INCOMPLETE[locale]);
  });

  it.each(
    (['ja', 'ko'] as const).flatMap((locale) =>
      OTHER_MESSAGES.map((message) => [locale, message] as const),
    ),
  )('in %s, %j is shown as it is', (locale, message) => {
    expect(signInErrorMessage(new Error(message), locale, translationsFor(locale))).toBe(message);
  });

  it('shows a text rejection as it is', () => {
    const message = 'Command start_apple_oauth not found';
    expect(signInErrorMessage(message, 'ja', translationsFor('ja'))).toBe(message);
  });

  const missing = (keys: string) => new FirebaseAuthFlowError('missing-config', { keys });
  it.each([
    [
      'en',
      missing('VITE_FIREBASE_API_KEY'),
      'Firebase Web sign-in is not configured. Missing VITE_FIREBASE_API_KEY.',
    ],
    [
      'en',
      new FirebaseAuthFlowError('google-credential-missing'),
      'Google sign-in finished, but no credential was returned for Firebase sign-in.',
    ],
    [
      'en',
      new FirebaseAuthFlowError('desktop-required'),
      'Google system-browser sign-in must run inside the Corvelle app, not a plain localhost ' +
        'browser.',
    ],
    [
      'ja',
      missing('VITE_FIREBASE_APP_ID'),
      'Firebase Web のサインインが設定されていません。不足している設定: VITE_FIREBASE_APP_ID。',
    ],
    [
      'ko',
      new FirebaseAuthFlowError('desktop-required'),
      'Google 시스템 브라우저 로그인은 일반 localhost 브라우저가 아니라 Corvelle 앱 안에서 ' +
        '실행해야 합니다.',
    ],
  ] as const)('in %s, %s', (locale, error, expected) => {
    expect(signInErrorMessage(error, locale, translationsFor(locale))).toBe(expected);
  });
});
