// The Ask window's page: a compact bar with the composer until the first message, then the
// conversation panel. The window is frameless, so the page draws its own close button.
import { useEffect, useRef, useState } from 'react';

import { useLocale } from '../frame/i18n';
import ChatTurnView from './chat/ChatTurnView';
import Composer from './chat/Composer';
import { useAskConversation } from './conversation/useAskConversation';
import { type PanelMode, useAskPresentation } from './presentation/useAskPresentation';
import './AskApp.css';

export default function AskApp() {
  const { LL } = useLocale();
  const conversation = useAskConversation();
  const [mode, setMode] = useState<PanelMode>('bar');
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

  const presentation = useAskPresentation({
    focusComposer: () => composer.current?.focus(),
    onMode: setMode,
  });
  const { close } = presentation;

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
    <div className="ask-app" data-mode={mode} data-content-hidden={presentation.contentHidden}>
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
      {presentation.closeFailed && (
        <p className="ask-close-failed" role="alert">
          {LL.ask.requestFailed()}
        </p>
      )}
      <Composer ref={composer} busy={conversation.busy} onSend={send} onStop={conversation.stop} />
    </div>
  );
}
