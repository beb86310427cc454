// The Ask window's page: a compact bar with the composer until the first message, then the
// conversation panel. The window is frameless, so the page draws its own close button.
import { useCallback, useEffect, useRef, useState } from 'react';

import { invoke, useBridgeListeners } from '../frame/bridge';
import { useLocale } from '../frame/i18n';
import ChatTurnView from './chat/ChatTurnView';
import Composer from './chat/Composer';
import { useAskConversation } from './conversation/useAskConversation';
import { presentedId } from './presentation/presentedPayload';
import './AskApp.css';

type PanelMode = 'bar' | 'panel';

export default function AskApp() {
  const { LL } = useLocale();
  const conversation = useAskConversation();
  const [mode, setMode] = useState<PanelMode>('bar');
  const presentation = useRef(0);
  const composer = useRef<HTMLTextAreaElement>(null);
  const transcript = useRef<HTMLOListElement>(null);

  // The newest text stays in view as the answer streams in.
  const newest = conversation.turns.at(-1);
  useEffect(() => {
    const list = transcript.current;
    if (list !== null) {
      list.scrollTop = list.scrollHeight;
    }
  }, [newest]);

  const adopt = useCallback(async () => {
    try {
      const [id, panelMode] = await Promise.all([
        invoke<number>('get_ask_window_presentation_id'),
        invoke<PanelMode>('get_ask_panel_mode'),
      ]);
      presentation.current = id;
      setMode(panelMode);
    } catch (error) {
      console.error('[ask] could not read the presentation', error);
    }
    composer.current?.focus();
  }, []);

  useEffect(() => {
    void adopt();
  }, [adopt]);

  useBridgeListeners(
    'ask',
    (scope) => {
      scope.listen('ask://presented', (record) => {
        const id = record.source === 'native' ? presentedId(record.payload) : null;
        if (id !== null && id > presentation.current) {
          void adopt();
        }
      });
      scope.listen('ask://composer-focus-requested', (record) => {
        const id = record.source === 'native' ? presentedId(record.payload) : null;
        if (id !== null && id >= presentation.current) {
          composer.current?.focus();
        }
      });
    },
    [adopt],
  );

  const close = useCallback(() => {
    invoke('complete_ask_close', { presentationId: presentation.current }).catch((error: unknown) => {
      console.error('[ask] could not close', error);
    });
  }, []);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !event.isComposing) {
        event.preventDefault();
        close();
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [close]);

  const send = (message: string) => {
    const sent = conversation.send(message);
    if (sent) {
      setMode('panel');
    }
    return sent;
  };

  return (
    <div className="ask-app" data-mode={mode}>
      <header className="ask-chrome">
        <span className="ask-title">{LL.ask.title()}</span>
        <button type="button" className="ask-close" aria-label={LL.ask.close()} onClick={close}>
          ×
        </button>
      </header>
      {mode === 'panel' && (
        <ol ref={transcript} className="ask-transcript" aria-label={LL.ask.conversation()}>
          {conversation.turns.map((entry) => (
            <ChatTurnView key={entry.key} entry={entry} />
          ))}
        </ol>
      )}
      <Composer ref={composer} busy={conversation.busy} onSend={send} onStop={conversation.stop} />
    </div>
  );
}
