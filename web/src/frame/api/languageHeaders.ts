import { currentLocale } from '../i18n';

const ANSWERED_LANGUAGES: ReadonlySet<string> = new Set(['en', 'ja', 'ko']);

// The back end localizes its answers in three languages; anything else asks for English.
export function languageHeaders(locale: string = currentLocale()): Record<string, string> {
  return { language: ANSWERED_LANGUAGES.has(locale) ? locale : 'en' };
}
