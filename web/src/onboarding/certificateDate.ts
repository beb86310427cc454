// The certificate's date line in the interface locale.

const SHORT_MONTHS = [
  'Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec',
];

// English: "dec 16, 2026"; other locales their long date, Japanese with a space after 年 and 月.
export function certificateDateText(date: Date, locale: string): string {
  if (locale === 'en') {
    const month = SHORT_MONTHS[date.getMonth()] ?? '';
    return `${month} ${date.getDate()}, ${date.getFullYear()}`.toLowerCase();
  }
  const long = new Intl.DateTimeFormat(locale, { dateStyle: 'long' }).format(date);
  return locale === 'ja' ? long.replace(/年/g, '年 ').replace(/月/g, '月 ') : long;
}
