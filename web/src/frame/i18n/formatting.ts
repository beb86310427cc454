// Dates and numbers in the shown locale, with the system's region and the system's clock.
import { currentLocale } from './locale';
import type { LocaleCode } from './localeManifest';

export interface SystemFormats {
  // The system's own locale tag, e.g. "en-US".
  readonly localeTag: string;
  readonly twelveHourClock: boolean;
}

export function readSystemFormats(): SystemFormats {
  const time = new Intl.DateTimeFormat(undefined, { hour: 'numeric' }).resolvedOptions();
  return {
    localeTag: time.locale,
    twelveHourClock: time.hourCycle === 'h11' || time.hourCycle === 'h12',
  };
}

export function systemUsesTwelveHourClock(system: SystemFormats = readSystemFormats()): boolean {
  return system.twelveHourClock;
}

// Shown ja on a system set to en-US formats as ja-US.
export function localeTagWithSystemRegion(
  locale: LocaleCode,
  system: SystemFormats = readSystemFormats(),
): string {
  let region: string | undefined;
  try {
    region = new Intl.Locale(system.localeTag).region;
  } catch {
    region = undefined;
  }
  return region === undefined ? locale : `${locale}-${region}`;
}

export function dateTimeFormatter(
  options: Intl.DateTimeFormatOptions,
  system: SystemFormats = readSystemFormats(),
  locale: LocaleCode = currentLocale(),
): Intl.DateTimeFormat {
  // The locale picks its own twelve-hour style (h11 or h12); the day clock is always 0 to 23.
  const clock: Intl.DateTimeFormatOptions = { ...options };
  delete clock.hour12;
  delete clock.hourCycle;
  if (system.twelveHourClock) {
    clock.hour12 = true;
  } else {
    clock.hourCycle = 'h23';
  }
  return new Intl.DateTimeFormat(localeTagWithSystemRegion(locale, system), clock);
}

// A text that is not a date formats as an empty text.
export function formatDateTime(
  date: Date | string,
  options: Intl.DateTimeFormatOptions,
  system: SystemFormats = readSystemFormats(),
  locale: LocaleCode = currentLocale(),
): string {
  const value = typeof date === 'string' ? new Date(date) : date;
  if (Number.isNaN(value.getTime())) {
    return '';
  }
  return dateTimeFormatter(options, system, locale).format(value);
}

export function formatNumber(
  value: number,
  options: Intl.NumberFormatOptions = {},
  system: SystemFormats = readSystemFormats(),
  locale: LocaleCode = currentLocale(),
): string {
  return new Intl.NumberFormat(localeTagWithSystemRegion(locale, system), options).format(value);
}
