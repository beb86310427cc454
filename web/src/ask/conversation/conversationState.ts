// The chat's turns in order, each with its own turn state.
import { SUBMITTING, type TurnAction, turnReducer, type TurnState } from './turnState';

export interface ChatTurn {
  key: string;
  message: string;
  turn: TurnState;
}

export type ConversationAction =
  | { type: 'added'; key: string; message: string }
  | { type: 'turn'; key: string; action: TurnAction };

export function conversationReducer(turns: readonly ChatTurn[], action: ConversationAction): ChatTurn[] {
  switch (action.type) {
    case 'added':
      return [...turns, { key: action.key, message: action.message, turn: SUBMITTING }];
    case 'turn':
      return turns.map((entry) =>
        entry.key === action.key ? { ...entry, turn: turnReducer(entry.turn, action.action) } : entry,
      );
  }
}
