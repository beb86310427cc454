// Each window follows the native locale setting: subscribe to changes first, then read the
// settings once; a change that arrives during the read is newer than the read's answer.
import { errorText, invoke, listen } from '../bridge';
import type { LocaleStore } from './localeStore';
import { settingsLocaleOf } from './localeStore';

export const SETTINGS_CHANGED_EVENT = 'settings://changed';

// Without a desktop host the window stays in English and nothing is logged.
export async function startLocaleFollower(
  store: LocaleStore,
  { desktopHost }: { desktopHost: boolean },
): Promise<void> {
  store.applyFontProfile('en');
  if (!desktopHost) {
    return;
  }
  let updates = 0;
  try {
    await listen(SETTINGS_CHANGED_EVENT, ({ payload }) => {
      if (settingsLocaleOf(payload) === undefined) {
        return;
      }
      updates += 1;
      store.applyLocaleFromSettings(payload);
    });
  } catch (error) {
    console.warn(`[i18n] settings subscription unavailable: ${errorText(error)}`);
  }
  try {
    const settings = await invoke('get_settings');
    if (updates === 0) {
      store.applyLocaleFromSettings(settings);
    }
  } catch (error) {
    console.warn(`[i18n] settings snapshot unavailable: ${errorText(error)}`);
  }
}
