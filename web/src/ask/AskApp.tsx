// The Ask window's page: a compact bar with the composer until the first message, then the
// conversation panel. The window is frameless, so the page draws its own chrome.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { sessionTokenSource } from '../frame/api/tokenSources';
import { invoke, useBridgeListeners } from '../frame/bridge';
import { useLocale } from '../frame/i18n';
import { assistantRequestHeaders } from './api';
import AssistantMessage, { type AnswerActions } from './chat/AssistantMessage';
import BlockNotice from './chat/BlockNotice';
import Composer from './chat/Composer';
import LiveAnswer from './chat/LiveAnswer';
import type { AskConversation } from './conversation/askConversation';
import { useAskConversation } from './conversation/useAskConversation';
import { createFileActions } from './files/fileActions';
import { FileActionsContext } from './files/fileActionsContext';
import { ReportCache } from './files/reportCache';
import { presentedId } from './presentation/presentedPayload';
import WindowChrome, { ResizeEdges } from './window/WindowChrome';
import './AskApp.css';

type PanelMode = 'bar' | 'panel';

export default function AskApp({ conversation: given }: { conversation?: AskConversation } = {}) {
  const { LL } = useLocale();
  const { conversation, view } = useAskConversation(given);
  const [mode, setMode] = useState<PanelMode>('bar');
  const presentation = useRef(0);
  const composer = useRef<HTMLTextAreaElement>(null);
  const transcript = useRef<HTMLDivElement>(null);

  const fileActions = useMemo(
    () =>
      createFileActions({
        fetchDeps: { tokens: sessionTokenSource, headers: assistantRequestHeaders, account: () => conversation.account },
        saveDeps: { invoke: (command, args) => invoke(command, args), desktop: true },
        invoke: (command, args) => invoke(command, args),
        reports: new ReportCache(),
      }),
    [conversation],
  );

  // The newest text stays in view as the answer streams in.
  useEffect(() => {
    const list = transcript.current;
    if (list !== null) {
      list.scrollTop = list.scrollHeight;
    }
  }, [view.messages, view.turn]);

  const adopt = useCallback(
    async (fresh: boolean) => {
      try {
        const [id, panelMode] = await Promise.all([
          invoke<number>('get_ask_window_presentation_id'),
          invoke<PanelMode>('get_ask_panel_mode'),
        ]);
        presentation.current = id;
        setMode(panelMode);
        composer.current?.focus();
        await conversation.present(id, fresh);
      } catch (error) {
        console.error('[ask] could not read the presentation', error);
      }
      composer.current?.focus();
    },
    [conversation],
  );

  useEffect(() => {
    void adopt(false);
  }, [adopt]);

  useBridgeListeners(
    'ask',
    (scope) => {
      scope.listen('ask://presented', (record) => {
        const id = record.source === 'native' ? presentedId(record.payload) : null;
        if (id !== null && id > presentation.current) {
          void adopt(true);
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
    invoke('complete_ask_close', { presentationId: presentation.current }).then(
      () => conversation.closed(),
      (error: unknown) => console.error('[ask] could not close', error),
    );
  }, [conversation]);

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

  // Native answers the mode when a message is sent or a conversation is found or lost.
  useEffect(() => {
    if (view.panelMode === 'bar' || view.panelMode === 'panel') {
      setMode(view.panelMode);
    }
  }, [view.panelMode]);

  const send = (message: string, method: 'enter' | 'submit_button') => conversation.send(message, method);

  const actions: AnswerActions = useMemo(
    () => ({
      rate: (turnId, rating, feedback) => conversation.rate(turnId, rating, feedback),
      decideAction: (operationId, decision, kind) => conversation.decideAction(operationId, decision, kind),
    }),
    [conversation],
  );

  const { turn } = view;
  const busy = turn.phase !== 'idle' && !['committed', 'stopped', 'failed'].includes(turn.phase);
  const showConversation = mode === 'panel';

  return (
    <FileActionsContext.Provider value={fileActions}>
      <div className="ask-app" data-mode={mode}>
        <ResizeEdges />
        <WindowChrome showExpand={showConversation} onClose={close} />
        {showConversation && (
          <div ref={transcript} className="ask-transcript" aria-label={LL.ask.conversation()} role="log">
            {view.messages.length === 0 && turn.phase === 'idle' && <p className="ask-empty">{LL.ask.empty()}</p>}
            <ol className="ask-messages">
              {view.messages.map((message) =>
                message.author === 'user' ? (
                  <li key={message.id} className="ask-message" data-author="user">
                    <p className="ask-message-user">{message.content}</p>
                  </li>
                ) : (
                  <li key={message.id}>
                    <AssistantMessage
                      message={message}
                      rating={message.turnId === undefined ? undefined : view.ratings[message.turnId]}
                      actions={actions}
                    />
                  </li>
                ),
              )}
              {turn.phase !== 'idle' && (
                <LiveAnswer
                  turn={turn}
                  rating={turn.turnId === null ? undefined : view.ratings[turn.turnId]}
                  actions={actions}
                  onSearch={(decision) => void conversation.decideSearch(decision)}
                  onLocation={(approved) => void conversation.answerLocation(approved)}
                />
              )}
            </ol>
          </div>
        )}
        {view.block !== null && <BlockNotice block={view.block} />}
        {view.requestFailed && (
          <div className="ask-error" role="alert">
            <span>{LL.ask.requestFailed()}</span>
            <button type="button" className="ask-chrome-button" aria-label={LL.ask.dismiss()} onClick={() => conversation.dismissError()}>
              ×
            </button>
          </div>
        )}
        <Composer
          ref={composer}
          busy={busy}
          blocked={view.block !== null}
          returnedText={view.returnedText}
          onSend={send}
          onStop={() => void conversation.stop()}
        />
      </div>
    </FileActionsContext.Provider>
  );
}
