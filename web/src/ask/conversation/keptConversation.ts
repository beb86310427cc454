// The conversation as the window keeps it between turns and in the cache: a finished turn's
// answer (or failure) joins the messages, and the cache's row says whether the last turn ended.
import { type ChatMessage, failureMessageId } from './chatMessage';
import type { CachedConversation } from './conversationCache';
import { isTerminal, type TurnState } from './turnState';

export interface KeptConversation {
  conversation: CachedConversation;
  messages: ChatMessage[];
}

// The finished turn's answer joins the messages before the next one starts.
export function withFinishedTurn(messages: readonly ChatMessage[], turn: TurnState): ChatMessage[] {
  const turnId = turn.turnId;
  if (turnId === null || !isTerminal(turn.phase)) {
    return [...messages];
  }
  if (turn.phase === 'failed') {
    const failed = messages.find((message) => message.turnId === turnId && message.author === 'user');
    return [...messages, { id: failureMessageId(turnId), author: 'assistant', content: '', turnId, failedRequest: failed?.content ?? '' }];
  }
  const event = turn.finalEvent;
  const content = typeof event?.content === 'string' ? event.content : turn.text;
  if (content === '') {
    return [...messages];
  }
  const id = typeof event?.eventId === 'string' ? event.eventId : `answer:${turnId}`;
  return [...messages, { id, author: 'assistant', content, turnId, ...(event === null ? {} : { event }) }];
}

// What the cache keeps of the view: null without an account or a conversation. An open turn is
// kept as the last one, not final, for the next opening to follow.
export function keptConversation(
  accountId: string | null,
  conversationId: string | null,
  messages: readonly ChatMessage[],
  turn: TurnState,
  savedAt: number,
): KeptConversation | null {
  if (accountId === null || conversationId === null) {
    return null;
  }
  return {
    conversation: {
      accountId,
      conversationId,
      olderCursor: null,
      lastTurnId: turn.turnId,
      lastTurnFinal: turn.turnId === null || isTerminal(turn.phase),
      savedAt,
    },
    messages: withFinishedTurn(messages, turn),
  };
}
