// What the Ask window's conversation shows and what it is built from.
import type { StorageArea } from '../../frame/storage/storageArea';
import type { AssistantClient, AssistantTurn, TimelinePage, UsageState } from '../api';
import { type ChatMessage, failureMessageId } from './chatMessage';
import type { ConversationCache } from './conversationCache';
import type { TurnRating } from './turnRatings';
import { IDLE, type TurnState } from './turnState';

export type AskBlock =
  | { kind: 'region' }
  | { kind: 'daily-limit'; limit: number | null }
  | { kind: 'usage'; usage: UsageState };

export interface ConversationView {
  messages: readonly ChatMessage[];
  turn: TurnState;
  conversationId: string | null;
  // The single error state of failed submissions, stops and confirmations.
  requestFailed: boolean;
  block: AskBlock | null;
  ratings: Readonly<Record<string, TurnRating>>;
  // The text given back to the composer when a submission was refused by the region gate.
  returnedText: string | null;
  // The panel mode native answered last ("bar" or "panel"), or null before any answer.
  panelMode: string | null;
}

export const EMPTY_VIEW: ConversationView = {
  messages: [],
  turn: IDLE,
  conversationId: null,
  requestFailed: false,
  block: null,
  ratings: {},
  returnedText: null,
  panelMode: null,
};

export interface ConversationDeps {
  client: AssistantClient;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  local: StorageArea;
  session: StorageArea;
  cache: ConversationCache;
  track(name: string, properties?: Record<string, unknown>): void;
  reportTurn(accountId: string, turn: AssistantTurn): void;
  markSurveyStep(accountId: string, step: 'ask' | 'reminder'): void;
  // Asks the main window to sync reminders: an answer made or changed one on the server.
  requestReminderSync(): Promise<void>;
  now(): number;
  sleep?(ms: number): Promise<void>;
  timeZone?(): string;
  // Whether the page is on screen (the window shown); true when not given.
  visible?(): boolean;
}

export type SendMethod = 'enter' | 'submit_button';

// The conversation's events as chat messages, oldest first.
export function messagesOfTimeline(items: TimelinePage['items']): ChatMessage[] {
  const messages: ChatMessage[] = [];
  for (const item of items) {
    if (item.type === 'event') {
      const { event } = item;
      messages.push({ id: event.eventId, author: event.author, content: event.content, turnId: event.turnId, event });
    } else if (item.outcome.status === 'failed') {
      messages.push({ id: failureMessageId(item.outcome.turnId), author: 'assistant', content: '', turnId: item.outcome.turnId });
    }
  }
  return messages;
}
