// What the pet shows of Ask: a reply notification becomes a bubble beside the pet while the
// Ask panel is not visible; Ask's presentation or visibility takes it away.
import { presentedId } from '../../../ask/presentation/presentedPayload';

export interface ReplyNotice {
  readonly accountUid: string;
  readonly turnId: string;
}

export interface ReplyBubbleState {
  readonly askVisible: boolean;
  readonly reply: ReplyNotice | null;
}

export const INITIAL_REPLY_BUBBLE: ReplyBubbleState = { askVisible: false, reply: null };

export type ReplyBubbleInput =
  | { readonly kind: 'visibility'; readonly source: string; readonly payload: unknown }
  | { readonly kind: 'notification'; readonly source: string; readonly payload: unknown }
  | { readonly kind: 'presented'; readonly source: string; readonly payload: unknown }
  | { readonly kind: 'opened' };

const nonEmpty = (value: unknown): value is string => typeof value === 'string' && value !== '';

function readNotice(payload: unknown): ReplyNotice | null {
  if (typeof payload !== 'object' || payload === null || Object.keys(payload).length !== 2) {
    return null;
  }
  const { accountUid, turnId } = payload as Record<string, unknown>;
  return nonEmpty(accountUid) && nonEmpty(turnId) ? { accountUid, turnId } : null;
}

function readAskVisible(payload: unknown): boolean | null {
  if (typeof payload !== 'object' || payload === null || Object.keys(payload).length !== 2) {
    return null;
  }
  const { petReady, askVisible } = payload as Record<string, unknown>;
  return typeof petReady === 'boolean' && typeof askVisible === 'boolean' ? askVisible : null;
}

// The next state; inputs from the wrong sender or with a broken payload change nothing.
export function nextReplyBubble(state: ReplyBubbleState, input: ReplyBubbleInput): ReplyBubbleState {
  switch (input.kind) {
    case 'visibility': {
      const askVisible = input.source === 'main' ? readAskVisible(input.payload) : null;
      if (askVisible === null) {
        return state;
      }
      return { askVisible, reply: askVisible ? null : state.reply };
    }
    case 'notification': {
      const reply = input.source === 'main' ? readNotice(input.payload) : null;
      return reply === null || state.askVisible ? state : { ...state, reply };
    }
    case 'presented':
      return input.source === 'native' && presentedId(input.payload) !== null
        ? { askVisible: true, reply: null }
        : state;
    case 'opened':
      return { ...state, reply: null };
  }
}
