// Deferred messages: a key and its arguments, translated when shown, so that a text made
// before a locale change still shows in the new locale.
import { useCallback, useState } from 'react';

import { currentTranslations, useLocale } from './locale';
import { messageAt, type Translations } from './translations';

export interface UiMessage {
  readonly key: string;
  readonly args: readonly unknown[];
}

export type UiText = string | null | UiMessage;

export function makeUiMessage(key: string, ...args: unknown[]): UiMessage {
  return { key, args };
}

export function isUiMessage(value: unknown): value is UiMessage {
  return (
    typeof value === 'object' &&
    value !== null &&
    typeof (value as { key?: unknown }).key === 'string' &&
    Array.isArray((value as { args?: unknown }).args)
  );
}

// A key that no dictionary holds shows as the key itself rather than as nothing.
export function resolveUiMessage(
  value: UiText,
  translations: Translations = currentTranslations(),
): string | null {
  if (value === null || typeof value === 'string') {
    return value;
  }
  const message = messageAt(translations, value.key);
  return message === undefined ? value.key : message(...value.args);
}

export class MessageError extends Error {
  readonly uiMessage: UiMessage;

  constructor(uiMessage: UiMessage) {
    super(resolveUiMessage(uiMessage) ?? uiMessage.key);
    this.name = 'MessageError';
    this.uiMessage = uiMessage;
  }
}

export function errorMessageOf(error: unknown, fallback: UiText): UiText {
  if (error instanceof MessageError) {
    return error.uiMessage;
  }
  if (error instanceof Error && error.message !== '') {
    return error.message;
  }
  return fallback;
}

type UiTextUpdate = UiText | ((current: string | null) => UiText);

export function useUiMessage(initial: UiText): [string | null, (next: UiTextUpdate) => void] {
  const { LL } = useLocale();
  const [value, setValue] = useState<UiText>(initial);
  const set = useCallback((next: UiTextUpdate) => {
    setValue((current) =>
      typeof next === 'function' ? next(resolveUiMessage(current, currentTranslations())) : next,
    );
  }, []);
  return [resolveUiMessage(value, LL), set];
}
