// Companion analytics: when the pet appears and hides, and one count per local day on which the
// companion was on.
import type { StorageArea } from '../frame/storage';
import { frameKeys } from '../frame/storage';
import type { AnalyticsSeam } from './analytics';
import { currentPet, type SettingsView } from './settingsView';

type Presence = { petId: string; petType: 'custom' | 'adopt'; since: number } | null;

function presenceOf(view: SettingsView, now: number): Presence {
  if (!view.petEnabled || view.pets.length === 0) {
    return null;
  }
  const pet = currentPet(view);
  return { petId: pet.id, petType: pet.source === 'user' ? 'custom' : 'adopt', since: now };
}

export interface CompanionPresenceTracker {
  // Call with the settings view each time it changes, once the settings are loaded.
  evaluate(view: SettingsView): void;
}

export function createCompanionPresenceTracker(
  analytics: AnalyticsSeam,
  now: () => number,
): CompanionPresenceTracker {
  let evaluated = false;
  let shown: Presence = null;

  const start = (presence: NonNullable<Presence>) =>
    analytics.track('companion_started', { pet_id: presence.petId, pet_type: presence.petType });

  return {
    evaluate(view) {
      const next = presenceOf(view, now());
      if (!evaluated) {
        evaluated = true;
        shown = next;
        if (next !== null) {
          start(next);
        }
        return;
      }
      if (shown !== null && (next === null || next.petId !== shown.petId)) {
        analytics.track('companion_hide', {
          duration: Math.floor((now() - shown.since) / 1000),
          pet_id: shown.petId,
          pet_type: shown.petType,
        });
        shown = null;
      }
      if (next !== null && shown === null) {
        shown = next;
        start(next);
      }
    },
  };
}

export const ALIVE_DAY_INTERVAL_MS = 10 * 60 * 1000;

function localDate(at: Date): string {
  const pad = (value: number) => String(value).padStart(2, '0');
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
}

function storedCount(storage: StorageArea, hasLastDate: boolean): number {
  const text = storage.read(frameKeys.companionAliveCount);
  if (text === null) {
    // Counts kept before the count key existed start from the day already recorded.
    return hasLastDate ? 1 : 0;
  }
  const value = Number(text);
  return text.trim() !== '' && Number.isFinite(value) && value >= 0 ? value : 0;
}

// Main window only: run when the settings are loaded and then every ALIVE_DAY_INTERVAL_MS.
// Returns true when a new day was counted.
export function recordAliveDay(
  view: Pick<SettingsView, 'petEnabled'>,
  storage: StorageArea,
  analytics: AnalyticsSeam,
  now: () => Date,
): boolean {
  if (!view.petEnabled) {
    return false;
  }
  const today = localDate(now());
  const lastDate = storage.read(frameKeys.companionAliveLastDate);
  if (lastDate === today) {
    return false;
  }
  const count = storedCount(storage, lastDate !== null);
  storage.write(frameKeys.companionAliveLastDate, today);
  storage.write(frameKeys.companionAliveCount, String(count + 1));
  analytics.track('companion_alive_daily');
  return true;
}
