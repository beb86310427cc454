// Superpower and Ask analytics: windows without analytics send their events to the main
// window, which tracks those of the registry whose properties fit.
import { readWindowFlags, type WindowFlag } from '../bootstrap/windowKind';
import { emitTo, listen, type UnlistenFn } from '../bridge';
import { frameKeys, sessionArea, type StorageArea } from '../storage';
import { track } from './pageAnalytics';
import { parseSuperpowerEvent } from './superpowerRegistry';

export const SUPERPOWER_ANALYTICS_EVENT = 'superpower://analytics';

const FORWARDING_FLAGS: readonly WindowFlag[] = [
  'ask',
  'pet',
  'reminder',
  'assistant-tutorial',
  'screensaver',
];

function forwards(search: string): boolean {
  const flags = readWindowFlags(search);
  return FORWARDING_FLAGS.some((flag) => flags.has(flag));
}

export function trackSuperpower(
  name: string,
  properties: Readonly<Record<string, unknown>> = {},
  search: string = globalThis.location?.search ?? '',
): void {
  try {
    if (forwards(search)) {
      emitTo('main', SUPERPOWER_ANALYTICS_EVENT, { event: name, properties }).catch(() => {});
    } else {
      track(name, properties);
    }
  } catch {
    // Analytics never disturbs the feature that reports.
  }
}

// Whose events the main window records: the windows that forward theirs, and the native side
// (the assistant tutorial's run machine). Any other sender could fabricate events.
function acceptedSender(source: string): boolean {
  return source === 'native' || (FORWARDING_FLAGS as readonly string[]).includes(source);
}

// The main window's listener (the native assistant tutorial sends here too).
export function installSuperpowerAnalyticsBridge(): Promise<UnlistenFn> {
  return listen(SUPERPOWER_ANALYTICS_EVENT, ({ payload, source }) => {
    if (!acceptedSender(source)) {
      return;
    }
    if (typeof payload !== 'object' || payload === null || Array.isArray(payload)) {
      return;
    }
    const { event, properties } = payload as Record<string, unknown>;
    const parsed = parseSuperpowerEvent(event, properties);
    if (parsed !== null) {
      track(parsed.event, parsed.properties);
    }
  });
}

// True the first time a key is claimed in this page session.
export function claimSuperpowerEvent(key: string, area: StorageArea = sessionArea): boolean {
  const storageKey = frameKeys.superpowerOnce(key);
  try {
    if (area.read(storageKey) === '1') {
      return false;
    }
  } catch {
    return true;
  }
  area.write(storageKey, '1');
  return true;
}

export type GmailAttemptSource = 'pop_up_window' | 'setting';
export type GmailAttemptResult = 'connected' | 'not_connected' | 'no_result' | 'error';

export function startGmailAnalyticsAttempt(
  source: GmailAttemptSource,
  monotonicNow: () => number = () => performance.now(),
): (result: GmailAttemptResult) => void {
  const startedAt = monotonicNow();
  trackSuperpower('superpower_gmail_connect_started', { Source: source });
  let finished = false;
  return (result) => {
    if (finished) {
      return;
    }
    finished = true;
    trackSuperpower('superpower_gmail_connect_finished', {
      Source: source,
      result,
      duration_ms: Math.max(0, monotonicNow() - startedAt),
    });
  };
}
