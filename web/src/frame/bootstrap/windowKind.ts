// Which window this page runs in, read once from the query the native side put in the URL.
// Each flag counts by its presence alone; values are ignored.

export const WINDOW_FLAGS = [
  'ask',
  'assistant-tutorial',
  'report',
  'reminder',
  'pet',
  'screensaver',
] as const;
export type WindowFlag = (typeof WINDOW_FLAGS)[number];
export type WindowFlags = ReadonlySet<WindowFlag>;

export type WindowKind =
  'main' | 'pet' | 'ask' | 'screensaver' | 'reminder' | 'report' | 'assistant-tutorial';

export type DiagnosticsRoute = 'main' | 'pet' | 'screensaver';

export function readWindowFlags(search: string): WindowFlags {
  const present = new Set(new URLSearchParams(search).keys());
  return new Set(WINDOW_FLAGS.filter((flag) => present.has(flag)));
}

// The mounted view: report, assistant-tutorial, ask and reminder first; otherwise the app,
// which shows the screensaver before the pet.
const KIND_PRECEDENCE: readonly WindowFlag[] = [
  'report',
  'assistant-tutorial',
  'ask',
  'reminder',
  'screensaver',
  'pet',
];

export function windowKindOf(flags: WindowFlags): WindowKind {
  return KIND_PRECEDENCE.find((flag) => flags.has(flag)) ?? 'main';
}

const NO_DIAGNOSTICS_FLAGS: readonly WindowFlag[] = [
  'ask',
  'assistant-tutorial',
  'report',
  'reminder',
];

// Unlike the mounted view, the diagnostics route names the pet before the screensaver.
export function diagnosticsRouteOf(flags: WindowFlags): DiagnosticsRoute | null {
  if (NO_DIAGNOSTICS_FLAGS.some((flag) => flags.has(flag))) {
    return null;
  }
  if (flags.has('pet')) {
    return 'pet';
  }
  return flags.has('screensaver') ? 'screensaver' : 'main';
}

const OVERLAY_FLAGS: readonly WindowFlag[] = [
  'pet',
  'screensaver',
  'reminder',
  'assistant-tutorial',
];

export function isOverlayPage(flags: WindowFlags): boolean {
  return OVERLAY_FLAGS.some((flag) => flags.has(flag));
}

export function isMainWindowPage(flags: WindowFlags): boolean {
  return flags.size === 0;
}

// The main and report windows: no overlay flag and no "ask".
export function runsAnalytics(flags: WindowFlags): boolean {
  return !isOverlayPage(flags) && !flags.has('ask');
}
