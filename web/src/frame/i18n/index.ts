export {
  dateTimeFormatter,
  formatDateTime,
  formatNumber,
  localeTagWithSystemRegion,
  systemUsesTwelveHourClock,
} from './formatting';
export { applyFontProfile } from './fontProfile';
export {
  applyLocaleFromSettings,
  currentLocale,
  currentTranslations,
  subscribeLocale,
  useLocale,
  windowLocale,
} from './locale';
export { startLocaleFollower } from './localeFollower';
export { DEFAULT_LOCALE, LOCALE_MANIFEST } from './localeManifest';
export type { LocaleCode } from './localeManifest';
export type { LocaleState } from './localeStore';
export {
  listSelectableLocales,
  localeNativeName,
  normalizeLocaleTag,
  resolveDisplayLocale,
} from './localeTag';
export { translationsFor } from './translations';
export type { Message, Translations } from './translations';
export {
  errorMessageOf,
  makeUiMessage,
  MessageError,
  resolveUiMessage,
  useUiMessage,
} from './uiMessage';
export type { UiMessage, UiText } from './uiMessage';
