// This window's locale store and the functions the rest of the interface reads it through.
import { useSyncExternalStore } from 'react';

import type { LocaleCode } from './localeManifest';
import { createLocaleStore, type LocaleState } from './localeStore';
import type { Translations } from './translations';

export const windowLocale = createLocaleStore(document);

export function currentLocale(): LocaleCode {
  return windowLocale.state().locale;
}

export function currentTranslations(): Translations {
  return windowLocale.state().LL;
}

export function subscribeLocale(listener: () => void): () => void {
  return windowLocale.subscribe(listener);
}

export function applyLocaleFromSettings(source: unknown): void {
  windowLocale.applyLocaleFromSettings(source);
}

export function useLocale(): LocaleState {
  return useSyncExternalStore(windowLocale.subscribe, windowLocale.state, windowLocale.state);
}
