// The language row: a combobox button and the list of released languages, each by its own name.
import { type KeyboardEvent, useEffect, useId, useLayoutEffect, useRef, useState } from 'react';

import {
  type LocaleCode,
  listSelectableLocales,
  localeNativeName,
  resolveDisplayLocale,
  useLocale,
} from '../frame/i18n';
import { languageListPlacement, type ListPlacement } from './languageListPlacement';

export interface LanguagePickerProps {
  // The settings' locale, as stored.
  locale: string;
  save(locale: LocaleCode): Promise<void>;
}

export default function LanguagePicker({ locale, save }: LanguagePickerProps) {
  const { LL } = useLocale();
  const texts = LL.app.general;
  const locales = listSelectableLocales();
  const current = resolveDisplayLocale(locale);
  const [open, setOpen] = useState(false);
  const [highlighted, setHighlighted] = useState(0);
  const [saving, setSaving] = useState(false);
  const [failed, setFailed] = useState(false);
  const [placement, setPlacement] = useState<ListPlacement | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const ids = { label: useId(), list: useId(), option: useId() };

  // The list follows its button when the window resizes or scrolls.
  useLayoutEffect(() => {
    if (!open) {
      return undefined;
    }
    const place = () => {
      const box = button.current?.getBoundingClientRect();
      if (box !== undefined) {
        setPlacement(
          languageListPlacement(box, locales.length, {
            width: window.innerWidth,
            height: window.innerHeight,
          }),
        );
      }
    };
    place();
    window.addEventListener('resize', place);
    window.addEventListener('scroll', place, true);
    return () => {
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', place, true);
    };
  }, [open, locales.length]);

  // A press outside the picker closes the list.
  useEffect(() => {
    if (!open) {
      return undefined;
    }
    const onPress = (event: PointerEvent) => {
      const target = event.target as Node;
      if (!button.current?.contains(target) && !list.current?.contains(target)) {
        setOpen(false);
      }
    };
    document.addEventListener('pointerdown', onPress, true);
    return () => document.removeEventListener('pointerdown', onPress, true);
  }, [open]);

  if (locales.length <= 1) {
    return null;
  }

  const openList = () => {
    setHighlighted(Math.max(0, locales.indexOf(current)));
    setOpen(true);
  };
  const choose = (next: LocaleCode) => {
    setOpen(false);
    if (next === current || saving) {
      return;
    }
    setSaving(true);
    setFailed(false);
    save(next)
      .catch((error: unknown) => {
        console.error('[i18n] failed to save language', error);
        setFailed(true);
      })
      .finally(() => setSaving(false));
  };

  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    const last = locales.length - 1;
    const move = (index: number) => {
      event.preventDefault();
      setHighlighted(index);
    };
    switch (event.key) {
      case 'ArrowDown':
        if (!open) {
          event.preventDefault();
          openList();
        } else {
          move(highlighted >= last ? 0 : highlighted + 1);
        }
        break;
      case 'ArrowUp':
        if (!open) {
          event.preventDefault();
          openList();
        } else {
          move(highlighted <= 0 ? last : highlighted - 1);
        }
        break;
      case 'Home':
        if (open) {
          move(0);
        }
        break;
      case 'End':
        if (open) {
          move(last);
        }
        break;
      case 'Enter':
      case ' ':
        if (open) {
          event.preventDefault();
          choose(locales[highlighted]);
        }
        break;
      case 'Escape':
        if (open) {
          event.preventDefault();
          setOpen(false);
        }
        break;
      case 'Tab':
        setOpen(false);
        break;
      default:
        break;
    }
  };

  return (
    <div className="settings-row settings-language">
      <span id={ids.label} className="settings-row__label">
        {texts.language()}
      </span>
      <button
        ref={button}
        type="button"
        role="combobox"
        className="settings-language__button"
        aria-labelledby={ids.label}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={ids.list}
        aria-activedescendant={open ? `${ids.option}-${highlighted}` : undefined}
        disabled={saving}
        onClick={() => (open ? setOpen(false) : openList())}
        onKeyDown={onKeyDown}
        onBlur={() => setOpen(false)}
      >
        {localeNativeName(current)}
      </button>
      {open && (
        <ul
          ref={list}
          id={ids.list}
          role="listbox"
          aria-labelledby={ids.label}
          className="settings-language__list"
          style={
            placement === null
              ? undefined
              : { left: placement.left, top: placement.top, maxHeight: placement.height }
          }
        >
          {locales.map((code, index) => (
            <li
              key={code}
              id={`${ids.option}-${index}`}
              role="option"
              aria-selected={code === current}
              data-highlighted={index === highlighted}
              className="settings-language__option"
              // Keeps the focus on the button, which owns the list's keyboard.
              onMouseDown={(event) => event.preventDefault()}
              onMouseEnter={() => setHighlighted(index)}
              onClick={() => choose(code)}
            >
              {localeNativeName(code)}
            </li>
          ))}
        </ul>
      )}
      {failed && (
        <p className="settings-row__error" role="alert">
          {texts.languageSaveFailed()}
        </p>
      )}
    </div>
  );
}
