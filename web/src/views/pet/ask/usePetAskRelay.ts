// The pet window's side of Ask: the reply bubble from the main window's notifications and
// Ask's visibility, and Ask's presentation interrupting the running skill watches.
import { useCallback, useEffect, useReducer } from 'react';

import { emitTo, ListenerScope } from '../../../frame/bridge';
import { BUBBLE_VISIBILITY, BUBBLE_VISIBILITY_REQUEST } from '../../../ask/presentation/bubbleEvents';
import { presentedId } from '../../../ask/presentation/presentedPayload';
import { requestAskFromPet } from '../requestAsk';
import { interruptSkillWatches, WATCH_INTERRUPTED_BY_ASK } from '../skills/watchInterrupts';
import { INITIAL_REPLY_BUBBLE, nextReplyBubble, type ReplyNotice } from './replyBubbleState';

export const BUBBLE_NOTIFICATION = 'assistant-chat-bubble://notification';
export const ASK_PRESENTED = 'ask://presented';

export interface PetAskRelay {
  readonly reply: ReplyNotice | null;
  openReply(): void;
}

export function usePetAskRelay(): PetAskRelay {
  const [state, dispatch] = useReducer(nextReplyBubble, INITIAL_REPLY_BUBBLE);

  useEffect(() => {
    const scope = new ListenerScope('pet');
    const visibility = scope.listen(BUBBLE_VISIBILITY, ({ source, payload }) =>
      dispatch({ kind: 'visibility', source, payload }),
    );
    void scope.listen(BUBBLE_NOTIFICATION, ({ source, payload }) =>
      dispatch({ kind: 'notification', source, payload }),
    );
    void scope.listen(ASK_PRESENTED, ({ source, payload }) => {
      if (source === 'native' && presentedId(payload) !== null) {
        interruptSkillWatches(WATCH_INTERRUPTED_BY_ASK);
      }
      dispatch({ kind: 'presented', source, payload });
    });
    // Once listening, the main window is asked for the state it last heard.
    void visibility.then((listening) => {
      if (listening && !scope.ended) {
        emitTo('main', BUBBLE_VISIBILITY_REQUEST).catch((error: unknown) =>
          console.warn('[pet] could not ask for the Ask visibility', error),
        );
      }
    });
    return () => scope.end();
  }, []);

  const openReply = useCallback(() => {
    dispatch({ kind: 'opened' });
    requestAskFromPet('new_reply_notification');
  }, []);

  return { reply: state.reply, openReply };
}
