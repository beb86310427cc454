// The text a failed sign-in shows.
import { errorText } from '../bridge';
import type { LocaleCode } from '../i18n';
import type { Translations } from '../i18n';
import { FirebaseAuthFlowError } from './errors';

// The native side's English sign-in failures, each matched against the whole message.
export const NATIVE_SIGN_IN_TEXTS: readonly RegExp[] = [
  /^Google token exchange did not return an id_token\.$/,
  /^Failed to bind the local OAuth callback port: [\s\S]*$/,
  /^Failed to open the system browser: [\s\S]*$/,
  /^Failed while waiting for the Google sign-in callback: [\s\S]*$/,
  /^Google token exchange request failed: [\s\S]*$/,
  /^Google token exchange failed \([\s\S]*\): [\s\S]*$/,
  /^Failed to parse the Google token response: [\s\S]*$/,
  /^Failed to configure the local sign-in callback: [\s\S]*$/,
  /^Failed to read the Google sign-in callback: [\s\S]*$/,
  /^Google sign-in timed out\. Please try again\.$/,
  /^Failed while waiting for the Apple sign-in callback: [\s\S]*$/,
  /^Failed while waiting for Facebook sign-in: [\s\S]*$/,
  /^Failed to read the Facebook callback: [\s\S]*$/,
  /^Facebook sign-in timed out\. Please try again\.$/,
  /^Failed to read the Apple sign-in callback: [\s\S]*$/,
  /^Apple sign-in timed out\. Please try again\.$/,
  /^Failed to configure the sign-in callback connection: [\s\S]*$/,
  /^Failed to set the sign-in callback read timeout: [\s\S]*$/,
  /^Failed to read the sign-in callback: [\s\S]*$/,
  /^Failed to write the sign-in callback response: [\s\S]*$/,
];

// Locales whose users get a translated text instead of the native side's English one.
const TRANSLATED_NATIVE_LOCALES: ReadonlySet<LocaleCode> = new Set(['ja', 'ko']);

export function signInErrorMessage(error: unknown, locale: LocaleCode, LL: Translations): string {
  if (error instanceof FirebaseAuthFlowError) {
    switch (error.code) {
      case 'missing-config':
        return LL.app.account.configMissing({ keys: error.details.keys ?? '' });
      case 'google-credential-missing':
        return LL.app.account.googleCredentialMissing();
      default:
        return LL.app.account.desktopRequired();
    }
  }
  const message = error instanceof Error ? error.message : errorText(error);
  if (
    TRANSLATED_NATIVE_LOCALES.has(locale) &&
    NATIVE_SIGN_IN_TEXTS.some((pattern) => pattern.test(message))
  ) {
    return LL.documentNetwork.signInIncomplete();
  }
  return message;
}
