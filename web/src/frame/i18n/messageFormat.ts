// The dictionaries' message syntax: {name}, {name:type}, {0}, switches
// "{petSex|{boy:him,girl:her,*:them}}" and plurals "{{treat|treats}}" or "{{count:treat|treats}}".

type PluralCategory = 'zero' | 'one' | 'two' | 'few' | 'many' | 'other';

interface PluralForms {
  readonly byCategory: Partial<Record<PluralCategory, string>>;
  readonly first: string;
  readonly last: string;
}

type MessagePart =
  | { readonly kind: 'text'; readonly text: string }
  | { readonly kind: 'argument'; readonly name: string }
  | { readonly kind: 'switch'; readonly name: string; readonly cases: ReadonlyMap<string, string> }
  | { readonly kind: 'plural'; readonly name: string; readonly forms: PluralForms };

export type ParsedMessage = readonly MessagePart[];

const NAME = String.raw`[A-Za-z_$][\w$]*|\d+`;
const ARGUMENT = new RegExp(String.raw`^\s*(${NAME})\s*(?::\s*\w+\s*)?$`);
const SWITCH = new RegExp(String.raw`^\s*(${NAME})\s*\|\s*\{([^]*)\}\s*$`);
const NAMED_PLURAL = new RegExp(String.raw`^\s*(${NAME})\s*:([^]*)$`);

// Which plural category each form stands for, by the number of forms given; the last is "other".
const CATEGORIES_BY_COUNT: Readonly<Record<number, readonly PluralCategory[]>> = {
  1: ['other'],
  2: ['one', 'other'],
  3: ['zero', 'one', 'other'],
  6: ['zero', 'one', 'two', 'few', 'many', 'other'],
};

function pluralForms(texts: readonly string[]): PluralForms {
  const categories: readonly PluralCategory[] = CATEGORIES_BY_COUNT[texts.length] ?? [
    ...(['zero', 'one', 'two', 'few', 'many'] as const).slice(0, texts.length - 1),
    'other',
  ];
  const byCategory: Partial<Record<PluralCategory, string>> = {};
  categories.forEach((category, index) => {
    byCategory[category] = texts[index];
  });
  return { byCategory, first: texts[0], last: texts[texts.length - 1] };
}

// "a:one, two,b:three" → a gives "one, two": a piece without a label continues the text before.
function switchCases(body: string): Map<string, string> {
  const cases = new Map<string, string>();
  let label: string | undefined;
  let text = '';
  const close = () => {
    if (label !== undefined) {
      cases.set(label, text.trim());
    }
  };
  for (const piece of body.split(',')) {
    const colon = piece.indexOf(':');
    if (colon < 0) {
      text += `,${piece}`;
      continue;
    }
    close();
    label = piece.slice(0, colon).trim();
    text = piece.slice(colon + 1);
  }
  close();
  return cases;
}

// The index of the brace that closes the one at `open`, or -1.
function closingBrace(text: string, open: number): number {
  let depth = 0;
  for (let index = open; index < text.length; index += 1) {
    if (text[index] === '{') {
      depth += 1;
    } else if (text[index] === '}') {
      depth -= 1;
      if (depth === 0) {
        return index;
      }
    }
  }
  return -1;
}

type PendingPlural = { kind: 'plural'; name: string | undefined; forms: PluralForms };
type RawPart = Exclude<MessagePart, { kind: 'plural' }> | PendingPlural;

function placeholder(inner: string): RawPart | undefined {
  const switchMatch = SWITCH.exec(inner);
  if (switchMatch !== null) {
    return { kind: 'switch', name: switchMatch[1], cases: switchCases(switchMatch[2]) };
  }
  const argumentMatch = ARGUMENT.exec(inner);
  return argumentMatch === null ? undefined : { kind: 'argument', name: argumentMatch[1] };
}

function plural(inner: string): PendingPlural {
  const named = NAMED_PLURAL.exec(inner);
  const forms = pluralForms((named === null ? inner : named[2]).split('|'));
  return { kind: 'plural', name: named?.[1], forms };
}

export function parseMessage(text: string): ParsedMessage {
  const raw: RawPart[] = [];
  let literal = '';
  const flush = () => {
    if (literal !== '') {
      raw.push({ kind: 'text', text: literal });
      literal = '';
    }
  };
  let index = 0;
  while (index < text.length) {
    if (text.startsWith('{{', index)) {
      const end = text.indexOf('}}', index + 2);
      if (end >= 0) {
        flush();
        raw.push(plural(text.slice(index + 2, end)));
        index = end + 2;
        continue;
      }
    } else if (text[index] === '{') {
      const end = closingBrace(text, index);
      const part = end < 0 ? undefined : placeholder(text.slice(index + 1, end));
      if (part !== undefined) {
        flush();
        raw.push(part);
        index = end + 1;
        continue;
      }
    }
    literal += text[index];
    index += 1;
  }
  flush();

  // A plural without a name of its own counts the nearest argument before it, else the first
  // argument the message names, else the first positional value.
  const named = raw.flatMap((part) =>
    part.kind === 'argument' || part.kind === 'switch' ? [part.name] : [],
  );
  let nearest: string | undefined;
  return raw.map((part): MessagePart => {
    if (part.kind === 'argument' || part.kind === 'switch') {
      nearest = part.name;
    }
    if (part.kind !== 'plural') {
      return part;
    }
    return { ...part, name: part.name ?? nearest ?? named[0] ?? '0' };
  });
}

const pluralRulesByLocale = new Map<string, Intl.PluralRules>();

function pluralRules(locale: string): Intl.PluralRules {
  let rules = pluralRulesByLocale.get(locale);
  if (rules === undefined) {
    rules = new Intl.PluralRules(locale);
    pluralRulesByLocale.set(locale, rules);
  }
  return rules;
}

function isArgumentObject(value: unknown): value is Readonly<Record<string, unknown>> {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    return false;
  }
  const prototype: unknown = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
}

function asText(value: unknown): string {
  return value === undefined || value === null ? '' : String(value).trim();
}

function pluralText(forms: PluralForms, value: unknown, locale: string): string {
  let chosen: string;
  if (typeof value === 'boolean') {
    chosen = value ? forms.first : forms.last;
  } else {
    const count = Number(value);
    const zero = count === 0 ? forms.byCategory.zero : undefined;
    const category = pluralRules(locale).select(count) as PluralCategory;
    chosen = zero ?? forms.byCategory[category] ?? forms.byCategory.other ?? forms.last;
  }
  return chosen.replaceAll('??', asText(value));
}

// Called with one argument object, names read from it; called with plain values, digits
// address them by position.
export function formatMessage(
  message: ParsedMessage,
  locale: string,
  args: readonly unknown[],
): string {
  const object = args.length === 1 && isArgumentObject(args[0]) ? args[0] : undefined;
  const valueOf = (name: string): unknown => {
    if (object !== undefined) {
      return Object.hasOwn(object, name) ? object[name] : undefined;
    }
    return /^\d+$/.test(name) ? args[Number(name)] : undefined;
  };
  let out = '';
  for (const part of message) {
    switch (part.kind) {
      case 'text':
        out += part.text;
        break;
      case 'argument':
        out += asText(valueOf(part.name));
        break;
      case 'switch': {
        const value = asText(valueOf(part.name));
        out += part.cases.get(value) ?? part.cases.get('*') ?? value;
        break;
      }
      case 'plural':
        out += pluralText(part.forms, valueOf(part.name), locale);
        break;
    }
  }
  return out;
}
