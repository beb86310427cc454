import { DEFAULT_LOCALE, LOCALE_MANIFEST, type LocaleCode, manifestEntry } from './localeManifest';

function isLocaleCode(value: string): value is LocaleCode {
  return LOCALE_MANIFEST.locales.some(([code]) => code === value);
}

// ja_JP gives ja, KO-kr gives ko, fr-CA gives the default.
export function normalizeLocaleTag(value: unknown): LocaleCode {
  if (typeof value !== 'string') {
    return DEFAULT_LOCALE;
  }
  const language = value.trim().replaceAll('_', '-').split('-')[0].toLowerCase();
  return isLocaleCode(language) ? language : DEFAULT_LOCALE;
}

export function listSelectableLocales(includePreview = false): LocaleCode[] {
  // Preview locales join the released ones only when asked for.
  return LOCALE_MANIFEST.locales
    .filter(([, entry]) => entry.released || (includePreview && entry.preview))
    .map(([code]) => code);
}

export function resolveDisplayLocale(tag: unknown, includePreview = false): LocaleCode {
  const normalized = normalizeLocaleTag(tag);
  return listSelectableLocales(includePreview).includes(normalized) ? normalized : DEFAULT_LOCALE;
}

export function localeNativeName(locale: LocaleCode): string {
  return manifestEntry(locale).nativeName;
}
