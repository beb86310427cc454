// The card's first line: the day and the time the group fell due, with "Today" for today.
import { formatDateTime, type SystemFormats } from '../../frame/i18n/formatting';
import type { LocaleCode } from '../../frame/i18n';

export interface ScheduleTexts {
  readonly today: (args: { day: string; time: string }) => string;
  readonly otherDay: (args: { day: string; time: string }) => string;
}

function sameLocalDay(a: Date, b: Date): boolean {
  return (
    a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate()
  );
}

// Empty for a trigger that is not a time.
export function scheduleLine(
  triggerAt: string,
  now: Date,
  texts: ScheduleTexts,
  system?: SystemFormats,
  locale?: LocaleCode,
): string {
  const at = new Date(triggerAt);
  if (Number.isNaN(at.getTime())) {
    return '';
  }
  const day = formatDateTime(at, { month: 'short', day: 'numeric' }, system, locale);
  const time = formatDateTime(at, { hour: 'numeric', minute: '2-digit' }, system, locale);
  return sameLocalDay(at, now) ? texts.today({ day, time }) : texts.otherDay({ day, time });
}
