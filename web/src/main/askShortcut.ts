// The Ask shortcut as the main window relays it: the native shortcut (or a click on the pet, or
// a new reply notification) asks for the Ask window, and the first answer for each presentation
// counts as one Ask start, once per page session (a remounted relay must not count it again).
import { claimSuperpowerEvent } from '../frame/analytics/superpower';
import { invoke } from '../frame/bridge';
import { type AnalyticsSeam, NO_ANALYTICS } from './analytics';

export const ASK_SHORTCUT_EVENT = 'ask://shortcut-requested';

export type AskStartMethod = 'new_reply_notification' | 'click_pet' | 'double_shift';

export function askStartMethod(payload: unknown): AskStartMethod {
  const method =
    typeof payload === 'object' && payload !== null && 'method' in payload
      ? (payload as { method: unknown }).method
      : undefined;
  if (method === 'new_reply_notification') {
    return 'new_reply_notification';
  }
  return method === 'Click pet' ? 'click_pet' : 'double_shift';
}

export interface AskShortcutRelayOptions {
  // Whether Ask can be opened now: the main window's gate. Without one, Ask is unavailable.
  isAskAvailable?: () => boolean;
  analytics?: AnalyticsSeam;
  presentAskWindow?: () => Promise<unknown>;
  // True the first time a key is claimed in the page session.
  claim?: (key: string) => boolean;
}

// Handles one shortcut request; returns the presentation id, or null when nothing was shown.
export type AskShortcutHandler = (payload: unknown) => Promise<number | null>;

export function createAskShortcutRelay(options: AskShortcutRelayOptions = {}): AskShortcutHandler {
  const isAskAvailable = options.isAskAvailable ?? (() => false);
  const analytics = options.analytics ?? NO_ANALYTICS;
  const presentAskWindow = options.presentAskWindow ?? (() => invoke('present_ask_window'));
  const claim = options.claim ?? ((key: string) => claimSuperpowerEvent(key));

  return async (payload) => {
    if (!isAskAvailable()) {
      return null;
    }
    let id: unknown;
    try {
      id = await presentAskWindow();
    } catch {
      // The Ask window reports its own failures; the shortcut has nothing to add.
      return null;
    }
    if (typeof id !== 'number' || !(id > 0)) {
      return null;
    }
    if (claim(`ask-start:${id}`)) {
      analytics.track('ask_start', { method: askStartMethod(payload) });
    }
    return id;
  };
}
