import { describe, expect, it } from 'vitest';

import { formatMessage, parseMessage } from './messageFormat';

function format(message: string, locale: string, ...args: unknown[]): string {
  return formatMessage(parseMessage(message), locale, args);
}

describe('message syntax', () => {
  it.each([
    // name, message, locale, arguments, expected
    ['named value, trimmed', 'Hi {petName}!', 'en', [{ petName: '  Mochi ' }], 'Hi Mochi!'],
    ['absent value is empty', 'Hi {petName}!', 'en', [{}], 'Hi !'],
    ['type has no effect', '{count:number} left', 'en', [{ count: 3 }], '3 left'],
    ['positional values', '{0} and {1}', 'en', ['tea', 'cake'], 'tea and cake'],
    ['switch match', '{petSex|{boy:him,girl:her,*:them}}', 'en', [{ petSex: 'girl' }], 'her'],
    ['switch default', '{petSex|{boy:him,girl:her,*:them}}', 'en', [{ petSex: 'unknown' }], 'them'],
    ['switch without default prints the value', '{s|{a:x}}', 'en', [{ s: 'other' }], 'other'],
    ['switch trims labels and texts', '{s|{ a : one ,*: two }}', 'en', [{ s: 'a' }], 'one'],
    ['empty switch text consumes', '{petName|{*:}}Hello', 'en', [{ petName: 'Mochi' }], 'Hello'],
    [
      'piece without label joins the text before',
      '{s|{a:one, two,*:none}}',
      'en',
      [{ s: 'a' }],
      'one, two',
    ],
    ['plural one', '{count} {{treat|treats}}', 'en', [{ count: 1 }], '1 treat'],
    ['plural other', '{count} {{treat|treats}}', 'en', [{ count: 2 }], '2 treats'],
    ['single form is other', '{count} {{treats}}', 'en', [{ count: 1 }], '1 treats'],
    ['Spanish one', '{{premio|premios}}', 'es', [1], 'premio'],
    ['Spanish other', '{{premio|premios}}', 'es', [2], 'premios'],
    ['Spanish with a named count', '{count} {{premio|premios}}', 'es', [{ count: 1 }], '1 premio'],
    ['zero form', '{{none|one|?? treats}}', 'en', [0], 'none'],
    ['?? is the value', '{{none|one|?? treats}}', 'en', [7], '7 treats'],
    ['named plural', '{{count:item|items}} in {box}', 'en', [{ count: 2, box: 'b' }], 'items in b'],
    ['nearest argument before', '{a} {b} {{x|xs}}', 'en', [{ a: 2, b: 1 }], '2 1 x'],
    ['first argument named after', '{{item|items}} for {n}', 'en', [{ n: 1 }], 'item for 1'],
    ['boolean picks first or last', '{{on|off}}', 'en', [false], 'off'],
    ['boolean true', '{{on|middle|off}}', 'en', [true], 'on'],
    ['six forms: two', '{{z|o|t|f|m|x}}', 'ar', [2], 't'],
    ['six forms: few', '{{z|o|t|f|m|x}}', 'ar', [3], 'f'],
    ['six forms: many', '{{z|o|t|f|m|x}}', 'ar', [11], 'm'],
    ['few falls back to other', '{n} {{файл|файлов}}', 'ru', [{ n: 3 }], '3 файлов'],
    ['Japanese has no one', '{n} {{個|個s}}', 'ja', [{ n: 1 }], '1 個s'],
    ['unmatched brace stays text', 'a { b', 'en', [], 'a { b'],
    ['not a placeholder stays text', '{not valid here}', 'en', [], '{not valid here}'],
  ])('%s', (_name, message, locale, args, expected) => {
    expect(format(message, locale, ...args)).toBe(expected);
  });
});
