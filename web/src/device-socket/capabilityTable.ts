// The capabilities the assistant may call on this device, as data: the native command, what
// the command receives, and the interface's own check of the arguments. A new capability is
// one more row (and, when it needs a new native command, that command's binding).
//
// `passes`: "args" = {args}; "argsAndRoots" = {args, grantedRoots}; "nothing" = no arguments;
// "pim" = device_pim with {args: {action, params}}; "upload" and "info" are handled by the
// dispatcher itself (capabilityDispatch.ts).
export type Passing = 'args' | 'argsAndRoots' | 'nothing' | 'pim' | 'upload' | 'info';

export type RuleKind =
  | 'path'
  | 'text'
  | 'nonEmpty'
  | 'bool'
  | 'int'
  | 'number'
  | 'date'
  | 'messageRef'
  | 'emails'
  | 'url'
  | 'strings'
  | 'folderName';

export interface ArgRule {
  readonly kind: RuleKind;
  readonly optional?: boolean;
  // Filled in before the call when the argument is absent.
  readonly default?: unknown;
  readonly min?: number;
  readonly max?: number;
  // Null is kept (it means "clear"); elsewhere null counts as absent.
  readonly nullable?: boolean;
}

// A check across arguments: passes when any one of the groups is complete.
export interface OneOf {
  readonly groups: readonly (readonly string[])[];
  readonly message: string;
}

export interface CapabilityRow {
  readonly capability: string;
  readonly command: string | null;
  readonly passes: Passing;
  readonly args: Readonly<Record<string, ArgRule>>;
  readonly oneOf?: OneOf;
}

const path: ArgRule = { kind: 'path' };
const optionalPath: ArgRule = { kind: 'path', optional: true };
const nonEmpty: ArgRule = { kind: 'nonEmpty' };
const optionalNonEmpty: ArgRule = { kind: 'nonEmpty', optional: true };
const optionalText: ArgRule = { kind: 'text', optional: true };
const optionalBool: ArgRule = { kind: 'bool', optional: true };
const optionalDate: ArgRule = { kind: 'date', optional: true };
const ref: ArgRule = { kind: 'messageRef' };
const flag = (value: boolean): ArgRule => ({ kind: 'bool', default: value });
const int = (min: number, max: number, value?: number): ArgRule =>
  value === undefined ? { kind: 'int', min, max, optional: true } : { kind: 'int', min, max, default: value };
const limit = (value: number): ArgRule => int(1, 200, value);

const browserPage = {
  app: optionalText,
  window: { kind: 'int', min: 1, optional: true },
  tab: { kind: 'int', min: 1, optional: true },
  url: { kind: 'url', optional: true },
  newTab: flag(true),
  waitSecs: int(0, 60, 10),
  maxChars: int(1, 2000000, 100000),
} satisfies Record<string, ArgRule>;

const mailList = {
  account: optionalText,
  mailbox: optionalText,
  limit: limit(20),
  unreadOnly: flag(false),
  withPreview: flag(false),
} satisfies Record<string, ArgRule>;

const calendarEvent = { uid: nonEmpty, calendar: optionalText };
const reminderId = { id: nonEmpty };

function file(capability: string, args: Record<string, ArgRule>): CapabilityRow {
  return { capability, command: `device_${capability.replace('.', '_')}`, passes: 'argsAndRoots', args };
}

function tool(capability: string, args: Record<string, ArgRule>): CapabilityRow {
  return { capability, command: `device_${capability.replace('.', '_')}`, passes: 'args', args };
}

function pim(capability: string, args: Record<string, ArgRule>, oneOf?: OneOf): CapabilityRow {
  return { capability, command: 'device_pim', passes: 'pim', args, ...(oneOf ? { oneOf } : {}) };
}

export const CAPABILITY_TABLE: readonly CapabilityRow[] = [
  file('fs.list', {
    path,
    recursive: flag(false),
    showHidden: flag(false),
    maxEntries: int(1, 5000, 2000),
  }),
  file('fs.stat', { path }),
  file('fs.read', { path, maxBytes: int(1, 8388608, 1048576) }),
  file('fs.write', {
    path,
    content: optionalText,
    base64: optionalText,
    overwrite: flag(false),
    createParents: flag(false),
  }),
  file('fs.copy', { src: path, dst: path, overwrite: flag(false) }),
  file('fs.move', { src: path, dst: path, overwrite: flag(false) }),
  file('fs.find', {
    path,
    pattern: nonEmpty,
    maxResults: int(1, 5000, 500),
    includeDirs: flag(false),
  }),
  file('fs.grep', {
    path,
    pattern: nonEmpty,
    glob: optionalText,
    ignoreCase: flag(false),
    maxMatches: int(1, 5000, 200),
  }),
  file('fs.mkdir', { path }),
  file('fs.patch', {
    path,
    oldString: nonEmpty,
    newString: { kind: 'text' },
    replaceAll: flag(false),
  }),
  file('fs.trash', { path }),
  file('fs.ocr', { path, maxPages: int(1, 200, 30) }),
  file('fs.tags', { path, set: { kind: 'strings', optional: true } }),
  file('fs.xattr', { path, name: optionalText, value: optionalText, remove: flag(false) }),
  {
    capability: 'fs.upload',
    command: 'device_fs_upload',
    passes: 'upload',
    args: {
      path,
      folder: { kind: 'folderName', default: 'agent-inbox' },
      maxBytes: int(1, 209715200, 52428800),
    },
  },
  ...(['script.shell', 'script.jxa'] as const).map((capability) =>
    file(capability, {
      script: nonEmpty,
      cwd: optionalPath,
      timeoutSecs: int(1, 600, 60),
      stdin: optionalText,
    }),
  ),
  tool('sdef.get', { app: nonEmpty, maxChars: int(1, 2000000, 200000) }),
  tool('clipboard.read', { maxChars: int(1, 2000000, 100000) }),
  tool('clipboard.write', { text: { kind: 'text' } }),
  { capability: 'battery.get', command: 'device_battery_get', passes: 'nothing', args: {} },
  { capability: 'location.get', command: 'device_location_get', passes: 'nothing', args: {} },
  {
    ...tool('location.geocode', {
      query: optionalNonEmpty,
      latitude: { kind: 'number', optional: true },
      longitude: { kind: 'number', optional: true },
      limit: int(1, 20, 5),
    }),
    oneOf: { groups: [['query'], ['latitude', 'longitude']], message: 'query or latitude+longitude required' },
  },
  tool('browser.tabs', { app: optionalNonEmpty }),
  tool('browser.open', {
    app: optionalText,
    url: { kind: 'url' },
    newTab: flag(true),
    waitSecs: int(0, 60, 10),
  }),
  tool('browser.read', browserPage),
  tool('browser.eval', { ...browserPage, js: nonEmpty }),
  tool('browser.close', {
    app: optionalText,
    window: { kind: 'int', min: 1, optional: true },
    tab: { kind: 'int', min: 1, optional: true },
  }),
  tool('browser.screenshot', {
    app: optionalText,
    url: { kind: 'url', optional: true },
    newTab: flag(true),
    waitSecs: int(0, 60, 10),
    maxWidth: int(320, 4000, 1280),
  }),
  { capability: 'device.info', command: null, passes: 'info', args: {} },

  pim('mail.accounts.list', {}),
  pim('mail.mailboxes.list', { account: optionalText }),
  pim('mail.messages.list', mailList),
  pim('mail.messages.find', { ...mailList, query: nonEmpty, since: optionalDate }),
  pim('mail.messages.get', { ref, maxChars: int(1, 500000, 100000) }),
  pim('mail.messages.contentPreview.get', { ref, maxChars: int(1, 20000, 1000) }),
  pim(
    'mail.messages.mark',
    { ref, read: optionalBool, flagged: optionalBool },
    { groups: [['read'], ['flagged']], message: 'read or flagged required' },
  ),
  pim('mail.messages.move', { ref, toMailbox: nonEmpty }),
  pim('mail.messages.delete', { ref }),
  pim('mail.send', {
    to: { kind: 'emails' },
    cc: { kind: 'emails', optional: true, min: 0 },
    bcc: { kind: 'emails', optional: true, min: 0 },
    subject: { kind: 'text', default: '' },
    body: { kind: 'text', default: '' },
    account: optionalText,
    draft: flag(false),
  }),
  pim('mail.reply', { ref, body: nonEmpty, replyAll: flag(false), draft: flag(false) }),
  pim('mail.forward', { ref, to: { kind: 'emails' }, body: optionalText, draft: flag(false) }),
  pim('calendar.list', {}),
  pim('calendar.events.list', {
    calendar: optionalText,
    from: optionalDate,
    to: optionalDate,
    limit: limit(50),
  }),
  pim('calendar.events.get', calendarEvent),
  pim('calendar.events.delete', calendarEvent),
  pim('calendar.events.export', calendarEvent),
  pim('calendar.events.create', {
    calendar: optionalText,
    summary: nonEmpty,
    start: { kind: 'date' },
    end: optionalDate,
    allDay: optionalBool,
    location: optionalText,
    description: optionalText,
    url: { kind: 'url', optional: true },
    alarmMinutesBefore: { kind: 'int', min: 0, optional: true },
  }),
  pim('calendar.events.update', {
    uid: nonEmpty,
    calendar: optionalText,
    summary: optionalText,
    start: optionalDate,
    end: optionalDate,
    allDay: optionalBool,
    location: optionalText,
    description: optionalText,
    url: { kind: 'url', optional: true },
  }),
  pim('reminders.lists', {}),
  pim('reminders.list', {
    list: optionalText,
    includeCompleted: flag(false),
    dueBefore: optionalDate,
    limit: limit(50),
  }),
  pim('reminders.get', reminderId),
  pim('reminders.complete', reminderId),
  pim('reminders.delete', reminderId),
  pim('reminders.create', {
    list: optionalText,
    name: nonEmpty,
    body: optionalText,
    dueDate: optionalDate,
    remindMeDate: optionalDate,
    priority: int(0, 9),
    flagged: optionalBool,
  }),
  pim('reminders.update', {
    id: nonEmpty,
    name: optionalText,
    body: optionalText,
    dueDate: { kind: 'date', optional: true, nullable: true },
    remindMeDate: { kind: 'date', optional: true, nullable: true },
    priority: int(0, 9),
    flagged: optionalBool,
    completed: optionalBool,
  }),
];

export const CAPABILITY_NAMES = CAPABILITY_TABLE.map((row) => row.capability) as [
  string,
  ...string[],
];

const rows = new Map(CAPABILITY_TABLE.map((row) => [row.capability, row]));

export function capabilityRow(capability: string): CapabilityRow | undefined {
  return rows.get(capability);
}
