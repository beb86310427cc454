// Reminders for the main window: synced under the signed-in account's uid, the key of this
// window's other per-account state, with the practice reminder beside them. A build without
// reminders hands them no account. Nothing is activated before the session is known, so a
// restored sign-in is not signed out first.
import { useCallback, useRef } from 'react';

import {
  type ReminderPracticeView,
  remindersEnabled,
  useReminderPractice,
  useReminderSync,
} from '../../reminders';

export interface ShellReminders {
  practice: ReminderPracticeView | null;
  // Reads the local reminder state again before the next sync; stable for the window's life.
  refresh(): void;
}

export function useShellReminders(
  uid: string | null,
  authReady: boolean,
  track: (name: string, properties?: Record<string, unknown>) => void,
): ShellReminders {
  const sync = useReminderSync(remindersEnabled() ? uid : null, authReady, { track });
  const syncRef = useRef(sync);
  syncRef.current = sync;
  const refresh = useCallback(() => {
    syncRef.current.refresh().catch((error: unknown) => {
      console.warn('[reminders] failed to refresh local state before sync', error);
    });
  }, []);
  const practice = useReminderPractice(remindersEnabled() ? uid : null, sync.state, refresh);
  return { practice, refresh };
}
