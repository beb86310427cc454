import { describe, expect, it, vi } from 'vitest';

import { interruptSkillWatches, registerSkillWatch, WATCH_INTERRUPTED_BY_ASK } from '../skills/watchInterrupts';
import {
  INITIAL_REPLY_BUBBLE,
  nextReplyBubble,
  type ReplyBubbleInput,
  type ReplyBubbleState,
} from './replyBubbleState';

const notice = { accountUid: 'uid-1', turnId: 'turn-1' };
const withReply: ReplyBubbleState = { askVisible: false, reply: notice };
const askShown: ReplyBubbleState = { askVisible: true, reply: null };

describe('the reply bubble', () => {
  it.each<[string, ReplyBubbleState, ReplyBubbleInput, ReplyBubbleState]>([
    ['a notice from main shows', INITIAL_REPLY_BUBBLE, { kind: 'notification', source: 'main', payload: notice }, withReply],
    ['a notice from the pet is ignored', INITIAL_REPLY_BUBBLE, { kind: 'notification', source: 'pet', payload: notice }, INITIAL_REPLY_BUBBLE],
    ['a notice with an empty turn is ignored', INITIAL_REPLY_BUBBLE, { kind: 'notification', source: 'main', payload: { ...notice, turnId: '' } }, INITIAL_REPLY_BUBBLE],
    ['a notice with an extra key is ignored', INITIAL_REPLY_BUBBLE, { kind: 'notification', source: 'main', payload: { ...notice, x: 1 } }, INITIAL_REPLY_BUBBLE],
    ['a notice while Ask shows is dropped', askShown, { kind: 'notification', source: 'main', payload: notice }, askShown],
    ['Ask becoming visible hides it', withReply, { kind: 'visibility', source: 'main', payload: { petReady: true, askVisible: true } }, askShown],
    ['visibility from native is ignored', withReply, { kind: 'visibility', source: 'native', payload: { petReady: true, askVisible: true } }, withReply],
    ['Ask hidden again keeps nothing new', askShown, { kind: 'visibility', source: 'main', payload: { petReady: true, askVisible: false } }, INITIAL_REPLY_BUBBLE],
    ['a presentation from native hides it', withReply, { kind: 'presented', source: 'native', payload: { presentationId: 4, version: 1 } }, askShown],
    ['a presentation from a window is ignored', withReply, { kind: 'presented', source: 'main', payload: { presentationId: 4, version: 1 } }, withReply],
    ['a presentation of version 2 is ignored', withReply, { kind: 'presented', source: 'native', payload: { presentationId: 4, version: 2 } }, withReply],
    ['opening it hides it', withReply, { kind: 'opened' }, INITIAL_REPLY_BUBBLE],
  ])('%s', (_, state, input, next) => {
    expect(nextReplyBubble(state, input)).toEqual(next);
  });
});

describe('skill watches', () => {
  it('fail once with the reason when interrupted; an unregistered watch is left alone', () => {
    const running = vi.fn();
    const settled = vi.fn();
    registerSkillWatch(running);
    registerSkillWatch(settled)();
    interruptSkillWatches(WATCH_INTERRUPTED_BY_ASK);
    interruptSkillWatches(WATCH_INTERRUPTED_BY_ASK);
    expect(running.mock.calls).toEqual([['Watch was interrupted by Ask.']]);
    expect(settled).not.toHaveBeenCalled();
  });
});
