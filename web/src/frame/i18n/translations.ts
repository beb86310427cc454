import { type EnglishDictionary, en } from './dictionaries/en';
import { es } from './dictionaries/es';
import { ja } from './dictionaries/ja';
import { ko } from './dictionaries/ko';
import type { DictionaryTree, Overrides } from './dictionaries/types';
import type { LocaleCode } from './localeManifest';
import { formatMessage, type ParsedMessage, parseMessage } from './messageFormat';

// Every leaf is a function, placeholders or not: one argument object, or plain values.
export type Message = (...args: readonly unknown[]) => string;

type TranslationTree<D> = {
  readonly [K in keyof D]: D[K] extends string ? Message : TranslationTree<D[K]>;
};
export type Translations = TranslationTree<EnglishDictionary>;

const OVERRIDES: Readonly<Record<LocaleCode, Overrides<EnglishDictionary>>> = {
  en: {},
  ja,
  ko,
  es,
};

// Parsed on first use, then kept with the function.
function message(text: string, locale: LocaleCode): Message {
  let parsed: ParsedMessage | undefined;
  return (...args) => {
    parsed ??= parseMessage(text);
    return formatMessage(parsed, locale, args);
  };
}

type Group = { readonly [key: string]: Message | Group };

function englishGroup(tree: DictionaryTree): Group {
  const group: Record<string, Message | Group> = {};
  for (const [key, value] of Object.entries(tree)) {
    group[key] = typeof value === 'string' ? message(value, 'en') : englishGroup(value);
  }
  return group;
}

// Walks the override tree beside the English one: no entry keeps the English translation
// (and its plural rules), a text is the locale's, a group is walked in turn.
function overlay(english: Group, overrides: object, locale: LocaleCode): Group {
  const group: Record<string, Message | Group> = {};
  for (const [key, fallback] of Object.entries(english)) {
    const override: unknown = (overrides as Record<string, unknown>)[key];
    if (typeof override === 'string') {
      group[key] = message(override, locale);
    } else if (
      typeof override === 'object' &&
      override !== null &&
      typeof fallback !== 'function'
    ) {
      group[key] = overlay(fallback, override, locale);
    } else {
      group[key] = fallback;
    }
  }
  return group;
}

// Translations per locale over one English tree and its overrides, each built once.
export function createTranslationCache<T>(
  english: DictionaryTree,
  overrides: Readonly<Record<LocaleCode, object>>,
): (locale: LocaleCode) => T {
  const cache = new Map<LocaleCode, Group>();
  const englishTranslations = englishGroup(english);
  cache.set('en', englishTranslations);
  return (locale) => {
    let translations = cache.get(locale);
    if (translations === undefined) {
      translations = overlay(englishTranslations, overrides[locale], locale);
      cache.set(locale, translations);
    }
    return translations as T;
  };
}

export const translationsFor: (locale: LocaleCode) => Translations = createTranslationCache(
  en,
  OVERRIDES,
);

// The translation of a dotted key such as "ui.viewLoad.reload", or undefined.
export function messageAt(translations: object, key: string): Message | undefined {
  let node: unknown = translations;
  for (const name of key.split('.')) {
    if (typeof node !== 'object' || node === null || !Object.hasOwn(node, name)) {
      return undefined;
    }
    node = (node as Record<string, unknown>)[name];
  }
  return typeof node === 'function' ? (node as Message) : undefined;
}
