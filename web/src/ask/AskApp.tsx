// The Ask window's page: a compact bar with the composer until the first message, then the
// conversation panel. The window is frameless, so the page draws its own chrome.
import { useEffect, useMemo, useRef, useState } from 'react';

import { sessionTokenSource } from '../frame/api/tokenSources';
import { invoke } from '../frame/bridge';
import { useLocale } from '../frame/i18n';
import { assistantRequestHeaders } from './api';
import AssistantMessage, { type AnswerActions } from './chat/AssistantMessage';
import BlockNotice from './chat/BlockNotice';
import Composer from './chat/Composer';
import LiveAnswer from './chat/LiveAnswer';
import type { AskConversation } from './conversation/askConversation';
import { useAskConversation } from './conversation/useAskConversation';
import { createFileActions } from './files/fileActions';
import { FileAccountContext, FileActionsContext } from './files/fileActionsContext';
import { ReportCache } from './files/reportCache';
import { type PanelMode, useAskPresentation } from './presentation/useAskPresentation';
import WindowChrome, { ResizeEdges } from './window/WindowChrome';
import './AskApp.css';

export default function AskApp({ conversation: given }: { conversation?: AskConversation } = {}) {
  const { LL } = useLocale();
  const { conversation, view, accountId } = useAskConversation(given);
  const [mode, setMode] = useState<PanelMode>('bar');
  // A new composer after each close: the text typed goes with the closed panel.
  const [composerEpoch, setComposerEpoch] = useState(0);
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

  const presentation = useAskPresentation({
    focusComposer: () => composer.current?.focus(),
    onMode: setMode,
    onPresent: (id, fresh) => void conversation.present(id, fresh),
    onClosed: () => {
      setComposerEpoch((epoch) => epoch + 1);
      void conversation.closed();
    },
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
      <FileAccountContext.Provider value={accountId}>
        <div className="ask-app" data-mode={mode} data-content-hidden={presentation.contentHidden}>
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
          {presentation.closeFailed && (
            <p className="ask-close-failed" role="alert">
              {LL.ask.requestFailed()}
            </p>
          )}
          {view.requestFailed && (
            <div className="ask-error" role="alert">
              <span>{LL.ask.requestFailed()}</span>
              <button type="button" className="ask-chrome-button" aria-label={LL.ask.dismiss()} onClick={() => conversation.dismissError()}>
                ×
              </button>
            </div>
          )}
          <Composer
            key={composerEpoch}
            ref={composer}
            busy={busy}
            blocked={view.block !== null}
            returnedText={view.returnedText}
            onSend={send}
            onStop={() => void conversation.stop()}
          />
        </div>
      </FileAccountContext.Provider>
    </FileActionsContext.Provider>
  );
}
