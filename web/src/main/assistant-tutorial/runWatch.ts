// The run as the main window watches it: the native snapshots merged as the tutorial window
// merges them, and the rule that decides when the main window must end a run.
import { checkPayload, invoke, listen } from '../../frame/bridge';
import {
  GET_TUTORIAL_COMMAND,
  mergeSnapshot,
  TUTORIAL_ACTION_COMMAND,
  TUTORIAL_STATE_EVENT,
  type TutorialSnapshot,
  tutorialSnapshotSchema,
} from '../../views/assistant-tutorial/snapshot';

export function runIsActive(run: TutorialSnapshot | null): boolean {
  return run !== null && run.step !== 'completed' && run.step !== 'skipped';
}

export interface WatchContext {
  readonly accountId: string | null;
  readonly petId: string | null;
  readonly assistantAvailable: boolean;
}

// A run still going for another account or pet, or while the assistant is away, is ended.
export function runMustEnd(run: TutorialSnapshot | null, context: WatchContext): boolean {
  return (
    runIsActive(run) &&
    run !== null &&
    (run.target.accountId !== context.accountId ||
      run.target.petId !== context.petId ||
      !context.assistantAvailable)
  );
}

export function interruptRun(
  send: (command: string, args: Record<string, unknown>) => Promise<unknown>,
  run: TutorialSnapshot,
): Promise<unknown> {
  return send(TUTORIAL_ACTION_COMMAND, {
    runId: run.runId,
    step: run.step,
    action: 'interrupted',
  });
}

export interface RunWatcher {
  current(): TutorialSnapshot | null;
  merge(incoming: TutorialSnapshot): void;
  stop(): void;
}

// Listens for the run machine's snapshots (only from the native side) and, once listening,
// asks for the current one. `onChange` hears every snapshot that changes the watched run.
export function watchRuns(
  onChange: (run: TutorialSnapshot) => void,
  onSubscriptionFailed: () => void,
): RunWatcher {
  let shown: TutorialSnapshot | null = null;
  let live = true;
  let unlisten: (() => Promise<void>) | null = null;
  const merge = (incoming: TutorialSnapshot) => {
    const merged = mergeSnapshot(shown, incoming);
    if (merged !== shown && merged !== null) {
      shown = merged;
      onChange(merged);
    }
  };
  const accept = (payload: unknown) => {
    const checked = checkPayload(tutorialSnapshotSchema, payload);
    if (checked !== undefined) {
      merge(checked);
    }
  };
  listen(TUTORIAL_STATE_EVENT, ({ payload, source }) => {
    if (source === 'native') {
      accept(payload);
    }
  }).then(
    (stop) => {
      if (!live) {
        void stop();
        return;
      }
      unlisten = stop;
      invoke(GET_TUTORIAL_COMMAND).then(
        (current) => {
          if (live && current !== null) {
            accept(current);
          }
        },
        () => onSubscriptionFailed(),
      );
    },
    () => onSubscriptionFailed(),
  );
  return {
    current: () => shown,
    merge,
    stop: () => {
      live = false;
      void unlisten?.();
    },
  };
}
