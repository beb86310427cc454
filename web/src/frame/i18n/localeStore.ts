// One window's locale: what it shows, what the settings asked for, and the translations.
import { applyFontProfile } from './fontProfile';
import type { LocaleCode } from './localeManifest';
import { normalizeLocaleTag, resolveDisplayLocale } from './localeTag';
import { type Translations, translationsFor } from './translations';

export interface LocaleState {
  readonly locale: LocaleCode;
  readonly requestedLocale: LocaleCode;
  readonly LL: Translations;
}

export interface LocaleStore {
  state(): LocaleState;
  subscribe(listener: () => void): () => void;
  applyLocaleFromSettings(source: unknown): void;
  applyFontProfile(locale: LocaleCode): void;
}

function field(source: unknown, key: string): unknown {
  return typeof source === 'object' && source !== null && Object.hasOwn(source, key)
    ? (source as Record<string, unknown>)[key]
    : undefined;
}

// A settings record carries `locale`; a "settings://changed" payload carries it in `settings`.
export function settingsLocaleOf(source: unknown): unknown {
  const own = field(source, 'locale');
  return own !== undefined ? own : field(field(source, 'settings'), 'locale');
}

export function createLocaleStore(document: Document): LocaleStore {
  let state: LocaleState = { locale: 'en', requestedLocale: 'en', LL: translationsFor('en') };
  const listeners = new Set<() => void>();
  return {
    state: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    applyFontProfile: (locale) => applyFontProfile(locale, document),
    applyLocaleFromSettings(source) {
      const value = settingsLocaleOf(source);
      if (value === undefined) {
        return;
      }
      const requestedLocale = normalizeLocaleTag(value);
      const locale = resolveDisplayLocale(requestedLocale);
      const LL = translationsFor(locale);
      applyFontProfile(locale, document);
      if (locale === state.locale && requestedLocale === state.requestedLocale && LL === state.LL) {
        return;
      }
      state = { locale, requestedLocale, LL };
      for (const listener of [...listeners]) {
        listener();
      }
    },
  };
}
