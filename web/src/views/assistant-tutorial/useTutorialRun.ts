// The run the tutorial screen shows: the native snapshots merged as they arrive, and the
// actions sent back with the shown run's id and step.
import { useCallback, useEffect, useRef, useState } from 'react';

import { trackSuperpower } from '../../frame/analytics/superpower';
import { checkPayload, invoke, listen } from '../../frame/bridge';
import {
  analyticsFor,
  GET_TUTORIAL_COMMAND,
  mergeSnapshot,
  TUTORIAL_ACTION_COMMAND,
  TUTORIAL_STATE_EVENT,
  type TutorialAction,
  type TutorialSnapshot,
  tutorialSnapshotSchema,
} from './snapshot';

export type SendAction = (
  action: TutorialAction,
  method?: 'enter' | 'submit_button',
) => Promise<boolean>;

export interface TutorialRun {
  readonly snapshot: TutorialSnapshot | null;
  readonly send: SendAction;
}

export function useTutorialRun(): TutorialRun {
  const [snapshot, setSnapshot] = useState<TutorialSnapshot | null>(null);
  const shown = useRef<TutorialSnapshot | null>(null);

  const accept = useCallback((payload: unknown) => {
    const checked = checkPayload(tutorialSnapshotSchema, payload);
    if (checked === undefined) {
      return;
    }
    const merged = mergeSnapshot(shown.current, checked);
    if (merged !== shown.current) {
      shown.current = merged;
      setSnapshot(merged);
    }
  }, []);

  useEffect(() => {
    let live = true;
    let stop: (() => Promise<void>) | undefined;
    void listen(TUTORIAL_STATE_EVENT, ({ payload, source }) => {
      // Only the run machine speaks for the run; another window's copy is not the truth.
      if (source === 'native') {
        accept(payload);
      }
    }).then((unlisten) => {
      if (!live) {
        void unlisten();
        return;
      }
      stop = unlisten;
      invoke(GET_TUTORIAL_COMMAND).then(
        (current) => live && accept(current),
        () => {},
      );
    });
    return () => {
      live = false;
      void stop?.();
    };
  }, [accept]);

  const send = useCallback<SendAction>(async (action, method = 'enter') => {
    const current = shown.current;
    if (current === null) {
      return false;
    }
    const { runId, step } = current;
    try {
      const applied = await invoke<boolean>(TUTORIAL_ACTION_COMMAND, { runId, step, action });
      if (applied === true) {
        const analytics = analyticsFor(action, step, method);
        if (analytics !== null) {
          trackSuperpower(analytics.event, analytics.properties);
        }
      }
      return applied === true;
    } catch (error) {
      console.warn('[assistant-tutorial] action failed', error);
      throw error;
    }
  }, []);

  return { snapshot, send };
}
