// The Ask window's presentations: adopting the one shown before the page loaded, each new one
// (resumed for the account that closed it, else fresh), composer focus requests, the close
// flow, and the gate the main window sends. Every event is taken only from its sender.
import { useCallback, useEffect, useRef, useState } from 'react';

import { emitTo, invoke, ListenerScope } from '../../frame/bridge';
import { type AskGateSnapshot, REVOKED_SNAPSHOT } from './gateSnapshot';
import { followGate } from './askGateFollower';
import { presentedId } from './presentedPayload';

export type PanelMode = 'bar' | 'panel';

export interface AskPresentationOptions {
  focusComposer(): void;
  onMode(mode: PanelMode): void;
  // A presentation that does not resume the closed one starts the conversation view over.
  onFresh?(): void;
  // The presentation the page now shows: adopted at start (never fresh), or a new one.
  onPresent?(id: number, fresh: boolean): void;
  // A close the native side completed.
  onClosed?(): void;
}

export interface AskPresentation {
  // Hidden while a close runs and after it ended.
  readonly contentHidden: boolean;
  readonly closeFailed: boolean;
  readonly gate: AskGateSnapshot;
  close(): void;
}

const requestGateSnapshot = () =>
  emitTo('main', 'ask://gate-snapshot-request', { version: 6 }).catch((error: unknown) =>
    console.warn('[ask] could not ask for the gate snapshot', error),
  );

export function useAskPresentation(options: AskPresentationOptions): AskPresentation {
  const latest = useRef(options);
  latest.current = options;
  const presentation = useRef(0);
  const closing = useRef(false);
  // The account the page was closed for, while the closed presentation may resume.
  const closedFor = useRef<string | null>(null);
  const gateRef = useRef<AskGateSnapshot>(REVOKED_SNAPSHOT);
  const [gate, setGate] = useState<AskGateSnapshot>(REVOKED_SNAPSHOT);
  const [contentHidden, setContentHidden] = useState(false);
  const [closeFailed, setCloseFailed] = useState(false);

  const focusSoon = () => queueMicrotask(() => latest.current.focusComposer());

  const complete = useCallback(async (id: number): Promise<boolean> => {
    const done = await invoke<boolean>('complete_ask_close', { presentationId: id });
    if (done === true && presentation.current === id) {
      presentation.current = 0;
    }
    return done === true;
  }, []);

  const close = useCallback(() => {
    const id = presentation.current;
    if (closing.current || id <= 0) {
      return;
    }
    closing.current = true;
    closedFor.current = gateRef.current.accountId;
    setContentHidden(true);
    setCloseFailed(false);
    const active = document.activeElement;
    if (active instanceof HTMLElement && active.tagName !== 'TEXTAREA') {
      active.blur();
    }
    complete(id).then(
      (done) => {
        closing.current = false;
        if (done) {
          latest.current.onClosed?.();
        }
        if (!done) {
          closedFor.current = null;
          setContentHidden(false);
        }
      },
      (error: unknown) => {
        console.error('[ask] could not close', error);
        closing.current = false;
        closedFor.current = null;
        setContentHidden(false);
        setCloseFailed(true);
      },
    );
  }, [complete]);

  useEffect(() => {
    const scope = new ListenerScope('ask');
    // Lays the page out for the panel's mode; false once the page has gone.
    const applyMode = async () => {
      try {
        const mode = await invoke('get_ask_panel_mode');
        if (!scope.ended && (mode === 'bar' || mode === 'panel')) {
          latest.current.onMode(mode);
        }
      } catch (error) {
        console.error('[ask] could not read the panel mode', error);
      }
      return !scope.ended;
    };
    const startPresentation = async (id: number) => {
      if (!(await applyMode())) {
        return;
      }
      const resume =
        closedFor.current !== null && closedFor.current === gateRef.current.accountId && !closing.current;
      const fresh = !resume && id !== presentation.current;
      if (fresh) {
        latest.current.onFresh?.();
      }
      presentation.current = id;
      latest.current.onPresent?.(id, fresh);
      closedFor.current = null;
      setContentHidden(false);
      setCloseFailed(false);
      void requestGateSnapshot();
      focusSoon();
    };
    const registered = [
      scope.listen('ask://presented', (record) => {
        const id = record.source === 'native' ? presentedId(record.payload) : null;
        if (id !== null) {
          void startPresentation(id);
        }
      }),
      scope.listen('ask://composer-focus-requested', (record) => {
        const id = record.source === 'native' ? presentedId(record.payload) : null;
        if (id !== null && id === presentation.current) {
          focusSoon();
        }
      }),
      scope.listen('ask://close-requested', (record) => {
        const id = record.source === 'native' ? presentedId(record.payload) : null;
        if (id !== null && id === presentation.current) {
          close();
        }
      }),
      scope.listen('ask://gate-snapshot-changed', (record) => {
        const update = followGate(gateRef.current, record.source, record.payload);
        if (update === null) {
          return;
        }
        gateRef.current = update.gate;
        setGate(update.gate);
        closedFor.current = update.close ? null : closedFor.current;
        const id = presentation.current;
        if (update.close && id > 0 && !closing.current) {
          closing.current = true;
          complete(id).then(
            (done) => {
              closing.current = false;
              if (done) {
                latest.current.onClosed?.();
                latest.current.onFresh?.();
              }
            },
            (error: unknown) => {
              closing.current = false;
              console.error('[ask] could not close for the account change', error);
            },
          );
        }
      }),
    ];
    // Adopts the presentation shown before the page loaded, once the listeners are in place.
    void Promise.all(registered).then(async () => {
      let id: unknown = 0;
      try {
        id = await invoke('get_ask_window_presentation_id');
      } catch (error) {
        console.error('[ask] could not read the presentation', error);
      }
      if (scope.ended) {
        return;
      }
      if (typeof id === 'number' && id > 0 && presentation.current === 0) {
        presentation.current = id;
        latest.current.onPresent?.(id, false);
        await applyMode();
        void requestGateSnapshot();
      }
      if (!scope.ended) {
        latest.current.focusComposer();
      }
    });
    return () => scope.end();
  }, [close, complete]);

  return { contentHidden, closeFailed, gate, close };
}
