// A message of the chat as the window keeps it, in the cache and on screen.
export interface ChatMessage {
  // The event id, the operation id of a message being sent, or "failure:" and the turn id.
  id: string;
  author: 'user' | 'assistant';
  content: string;
  turnId?: string;
  // The conversation event the back end sent (its kind decides the cards shown).
  event?: Record<string, unknown>;
  request?: { operationId: string; conversationId: string | null; createdAt: string; turnId?: string };
  // The user's text whose turn failed.
  failedRequest?: string;
}

export const failureMessageId = (turnId: string) => `failure:${turnId}`;
