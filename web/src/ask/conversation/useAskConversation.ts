// The Ask window's conversation: submits a message as a turn of the current conversation,
// streams it in the Ask loop and stops it on request.
import { useCallback, useMemo, useReducer, useRef } from 'react';

import { sessionTokenSource } from '../../frame/api/tokenSources';
import { invoke } from '../../frame/bridge';
import { type AssistantClient, type AssistantTurn, type ConversationEvent, createAssistantClient } from '../api';
import { AskTurnLoop } from '../stream';
import { conversationReducer } from './conversationState';
import { loopClientOf } from './loopClient';
import { submissionProblem } from './submission';
import { isTerminal, type TurnAction } from './turnState';

export interface AskConversation {
  turns: ReturnType<typeof conversationReducer>;
  busy: boolean;
  send(message: string): boolean;
  stop(): void;
}

function timeZone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone;
}

export function useAskConversation(client?: AssistantClient): AskConversation {
  const assistant = useMemo(
    () => client ?? createAssistantClient({ tokens: sessionTokenSource }),
    [client],
  );
  const [turns, dispatch] = useReducer(conversationReducer, []);
  const loop = useRef(new AskTurnLoop());
  const conversationId = useRef<string | null>(null);
  const current = useRef<{ key: string; turnId: string | null } | null>(null);

  const last = turns.at(-1);
  const busy = last !== undefined && !isTerminal(last.turn.phase);

  const send = useCallback(
    (message: string): boolean => {
      if (busy || submissionProblem(message) !== null) {
        return false;
      }
      const key = crypto.randomUUID();
      current.current = { key, turnId: null };
      dispatch({ type: 'added', key, message });
      // The first message grows the bar into the conversation panel.
      invoke('mark_ask_message_sent').catch((error: unknown) => {
        console.error('[ask] could not grow the panel', error);
      });
      void (async () => {
        const zone = timeZone();
        let turn: AssistantTurn;
        try {
          turn = await assistant.submitTurn({
            operationId: key,
            conversationId: conversationId.current,
            message,
            timeZone: zone,
            clientContext: { timeZone: zone, location: { status: 'not_requested' } },
          });
        } catch (error) {
          console.error('[ask] the message was not accepted', error);
          dispatch({ type: 'turn', key, action: { type: 'request-failed' } });
          return;
        }
        conversationId.current = turn.conversationId;
        current.current = { key, turnId: turn.id };
        const act = (action: TurnAction) =>
          dispatch({ type: 'turn', key, action });
        act({ type: 'submitted', turnId: turn.id });
        await loop.current.start<AssistantTurn, ConversationEvent>({
          turnId: turn.id,
          client: loopClientOf(assistant),
          isCurrent: () => current.current?.key === key,
          steps: {
            display: (event) => act({ type: 'event', event }),
            saveCursor: () => {},
            reconnecting: () => act({ type: 'reconnecting' }),
            dropPreview: () => {},
            ended: (ended, finalEvent) =>
              act({ type: 'ended', status: ended.status, content: finalEvent?.content ?? null }),
          },
        });
      })();
      return true;
    },
    [assistant, busy],
  );

  const stop = useCallback(() => {
    const target = current.current;
    if (target === null || target.turnId === null) {
      return;
    }
    const { key, turnId } = target;
    dispatch({ type: 'turn', key, action: { type: 'stop-requested' } });
    assistant.stopTurn({ turnId }).then(
      (answer) => dispatch({ type: 'turn', key, action: { type: 'stop-answered', result: answer.result } }),
      // The turn goes on; its own stream still ends it.
      (error: unknown) => console.error('[ask] stop failed', error),
    );
  }, [assistant]);

  return { turns, busy, send, stop };
}
