// The main window's way into the reminder tutorial: a practice the user starts, the hand-off
// it opens, and whether the practice was answered on its card.
import { useCallback, useState } from 'react';

import { emitTo, errorText, invoke, useBridgeListeners } from '../frame/bridge';
import { beginPractice, PRACTICE_COMPLETED_EVENT, TUTORIAL_BEGUN_EVENT } from './practice';
import type { ReminderAccountState } from './schemas';

export type PracticeStatus = 'idle' | 'starting' | 'running' | 'done';

export interface ReminderPracticeView {
  status: PracticeStatus;
  // Why the last start failed, as the native side said it.
  error: string | null;
  // A hand-off from elsewhere waits to be opened.
  handoffWaiting: boolean;
  start(): void;
}

// None while reminders are off or nobody is signed in.
export function useReminderPractice(
  accountId: string | null,
  state: ReminderAccountState | null,
  refresh: () => void,
): ReminderPracticeView | null {
  const [status, setStatus] = useState<PracticeStatus>('idle');
  const [error, setError] = useState<string | null>(null);
  const handoff = state?.tutorialHandoff ?? null;

  useBridgeListeners(
    'reminders',
    (scope) => {
      void scope.listen(PRACTICE_COMPLETED_EVENT, ({ source }) => {
        if (source === 'native') {
          setStatus('done');
        }
      });
    },
    [],
  );

  const start = useCallback(() => {
    if (accountId === null) {
      return;
    }
    setStatus('starting');
    setError(null);
    beginPractice({ accountId, handoff }, invoke, () => emitTo('pet', TUTORIAL_BEGUN_EVENT, null))
      .then(
        () => setStatus('running'),
        (failure: unknown) => {
          setError(errorText(failure));
          setStatus('idle');
        },
      )
      .finally(() => {
        if (handoff !== null && !handoff.opened) {
          refresh();
        }
      });
  }, [accountId, handoff, refresh]);

  if (accountId === null || state === null) {
    return null;
  }
  return { status, error, handoffWaiting: handoff !== null && !handoff.opened, start };
}
