// @vitest-environment jsdom
// Bringing a turn back after a reload (the pending submission, the timeline's pages, the
// locator's turn, retries), stopping a turn the view does not know yet, and settling an
// operation left pending by an earlier page before sending anew.
import { IDBKeyRange } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { featureKeys } from '../../frame/storage';
import type { AssistantTurn, TimelinePage } from '../api';
import { AskOperationDeadlineError } from './deadline';
import { AT, CONV, harness, scripted, settle, streamEvent, TURN, turnRecord, until } from './testing/askHarness';

const OLD_OP = '44444444-4444-4444-8444-444444444444';

type Harness = ReturnType<typeof harness>;

function storeLocator(h: Harness, fields: { operationId?: string | null; conversationId?: string | null; turnId?: string | null; cursor?: string | null }) {
  const locator = { version: 2, presentationId: 7, accountId: 'uid-a', operationId: null, conversationId: null, turnId: null, cursor: null, ...fields };
  h.session.write(featureKeys.askSessionLocator, JSON.stringify(locator));
}

const userEvent = (eventId: string, content: string) =>
  ({ type: 'event', event: { eventId, turnId: TURN, author: 'user', content, createdAt: AT, kind: 'ordinary' } }) as const;

function page(items: TimelinePage['items'], extra: Partial<TimelinePage> = {}): TimelinePage {
  return { items, activeTurn: null, activeTurnCursor: null, nextCursor: null, ...extra };
}

const latestIs = (h: Harness) =>
  h.client.getLatestConversation.mockResolvedValue({ conversation: { id: CONV, createdAt: AT, updatedAt: AT }, timeline: page([]) } as never);

beforeEach(() => {
  vi.stubGlobal('IDBKeyRange', IDBKeyRange);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('AskConversation: recovering a presentation after a reload', () => {
  it('finds the pending submission, reads every timeline page oldest first and follows the turn from the timeline cursor', async () => {
    const h = harness();
    storeLocator(h, { operationId: OLD_OP, conversationId: CONV });
    h.client.getTurnByOperation.mockResolvedValueOnce(null).mockResolvedValueOnce(turnRecord('responding', OLD_OP));
    h.client.getTurn.mockResolvedValue(turnRecord('responding', OLD_OP));
    h.client.getTimeline
      .mockResolvedValueOnce(page([userEvent('new', 'newest question')], { activeTurn: turnRecord('responding', OLD_OP), activeTurnCursor: '1-3', nextCursor: 'older' }))
      .mockResolvedValueOnce(page([userEvent('old', 'first question')]));
    h.streams.push(scripted([streamEvent('turn.delta', 4, { text: 'resumed' })]));
    await h.conversation.setAccount('uid-a');
    await h.conversation.present(7, false);

    expect(h.client.getTimeline.mock.calls.map(([args]) => args)).toEqual([{ conversationId: CONV }, { conversationId: CONV, cursor: 'older' }]);
    expect(h.conversation.snapshot().messages.map((message) => message.content)).toEqual(['first question', 'newest question']);
    expect(h.client.streamTurn.mock.calls[0][0]).toMatchObject({ turnId: TURN, after: '1-3' });
    await until(() => h.conversation.snapshot().turn.text === 'resumed');
    expect(JSON.parse(h.session.read(featureKeys.askSessionLocator) ?? '')).toMatchObject({ operationId: OLD_OP, turnId: TURN });
    // Stop now reaches the recovered turn.
    await h.conversation.stop();
    expect(h.client.stopTurn).toHaveBeenCalledWith({ turnId: TURN });
  });

  it.each([
    ['an active turn from the saved cursor', 'responding', { stream: '1-5', phase: 'generating' }],
    ['a terminal turn shown as it ended', 'completed', { stream: null, phase: 'committed' }],
  ] as const)('resumes the locator turn: %s', async (_name, status, expected) => {
    const h = harness();
    storeLocator(h, { operationId: OLD_OP, conversationId: CONV, turnId: TURN, cursor: '1-5' });
    h.client.getTurn.mockResolvedValue(turnRecord(status, OLD_OP));
    await h.conversation.setAccount('uid-a');
    await h.conversation.present(7, false);
    expect(h.conversation.snapshot().turn).toMatchObject({ turnId: TURN, phase: expected.phase });
    expect(h.client.streamTurn.mock.calls.map(([args]) => args.after)).toEqual(expected.stream === null ? [] : [expected.stream]);
  });

  it('shows the last turn outcome when the timeline has no turn to follow', async () => {
    const h = harness();
    storeLocator(h, { conversationId: CONV });
    h.client.getTimeline.mockResolvedValue(
      page([
        userEvent('q', 'question'),
        { type: 'turn_outcome', outcome: { turnId: TURN, status: 'failed', attempt: 1, safeErrorCode: 'internal_error', createdAt: AT } },
      ]),
    );
    await h.conversation.setAccount('uid-a');
    await h.conversation.present(7, false);
    expect(h.conversation.snapshot().messages.map((message) => message.id)).toEqual(['q', `failure:${TURN}`]);
    expect(h.conversation.snapshot().turn.phase).toBe('idle');
    expect(h.client.streamTurn).not.toHaveBeenCalled();
  });

  it('retries a failed recovery after 250 ms doubling up to 5 s, refusing to send meanwhile, until a fresh start', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const h = harness({ sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)) });
    storeLocator(h, { conversationId: CONV, turnId: TURN });
    h.client.getTimeline.mockRejectedValue(new Error('offline'));
    await h.conversation.setAccount('uid-a');
    void h.conversation.present(7, false);
    await vi.advanceTimersByTimeAsync(0);
    const attemptsAt = [];
    for (const wait of [249, 1, 500, 1_000, 2_000, 4_000, 4_999, 1, 5_000]) {
      await vi.advanceTimersByTimeAsync(wait);
      attemptsAt.push(h.client.getTimeline.mock.calls.length);
    }
    expect(attemptsAt).toEqual([1, 2, 3, 4, 5, 6, 6, 7, 8]);
    expect(h.conversation.send('hello', 'enter')).toBe(false);

    h.client.getTimeline.mockResolvedValue(page([]));
    h.client.getTurn.mockResolvedValue(turnRecord('completed', OLD_OP));
    await vi.advanceTimersByTimeAsync(5_000);
    expect(h.conversation.snapshot().turn.phase).toBe('committed');
    expect(h.conversation.send('hello', 'enter')).toBe(true);

    // A fresh presentation ends a recovery still retrying.
    const again = harness({ sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)) });
    storeLocator(again, { conversationId: CONV, turnId: TURN });
    again.client.getTimeline.mockRejectedValue(new Error('offline'));
    await again.conversation.setAccount('uid-a');
    void again.conversation.present(7, false);
    await vi.advanceTimersByTimeAsync(0);
    await again.conversation.present(8, true);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(again.client.getTimeline).toHaveBeenCalledTimes(1);
  });
});

describe('AskConversation: stopping a turn the view does not know yet', () => {
  it.each([
    ['the conversation timeline has an active turn: it is stopped', { conversation: true, active: true }, { stopped: true, phase: 'stopped', stopFailed: false }],
    // Nothing was admitted: the message failed, and sending may start over.
    ['the timeline has no active turn: the stop fails', { conversation: true, active: false }, { stopped: false, phase: 'failed', stopFailed: true }],
    ['no conversation is known: nothing is stopped', { conversation: false, active: false }, { stopped: false, phase: 'failed', stopFailed: false }],
  ] as const)('while the submission goes unanswered past its deadline, %s', async (_name, given, expected) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const h = harness();
    if (given.conversation) {
      latestIs(h);
    }
    await h.conversation.setAccount('uid-a');
    await h.conversation.present(7, false);
    let giveUp: (error: unknown) => void = () => {};
    h.client.submitTurn.mockReturnValueOnce(
      new Promise((_, reject) => {
        giveUp = reject;
      }),
    );
    h.client.getTimeline.mockResolvedValue(given.active ? page([], { activeTurn: turnRecord('responding', OLD_OP), activeTurnCursor: '0-0' }) : page([]));
    h.conversation.send('hello', 'enter');
    await until(() => h.client.submitTurn.mock.calls.length === 1);
    const stopping = h.conversation.stop();
    await settle();
    // The stop waits for the submission's answer before it looks anywhere else.
    expect(h.client.getTurnByOperation).not.toHaveBeenCalled();
    giveUp(new AskOperationDeadlineError('Turn submission'));
    await stopping;
    expect(h.client.getTurnByOperation).toHaveBeenCalled();
    expect(h.client.stopTurn.mock.calls).toEqual(expected.stopped ? [[{ turnId: TURN }]] : []);
    expect(h.conversation.snapshot().turn.phase).toBe(expected.phase);
    expect(h.conversation.send('next', 'enter')).toBe(true);
    // "request failed" shows in every row, for the submission itself; only one row's stop fails.
    expect(h.conversation.snapshot().requestFailed).toBe(true);
    expect(errors.mock.calls.some(([message]) => message === '[ask] stop failed')).toBe(expected.stopFailed);
  });
});

describe('AskConversation: a stop pressed while the submission waits', () => {
  it('takes the turn the submission is answered with, without looking it up', async () => {
    const h = harness();
    latestIs(h);
    await h.conversation.setAccount('uid-a');
    await h.conversation.present(7, false);
    let admit: (turn: AssistantTurn) => void = () => {};
    h.client.submitTurn.mockReturnValueOnce(
      new Promise<AssistantTurn>((resolve) => {
        admit = resolve;
      }),
    );
    h.conversation.send('hello', 'enter');
    await until(() => h.client.submitTurn.mock.calls.length === 1);
    const stopping = h.conversation.stop();
    await settle();
    expect(h.client.stopTurn).not.toHaveBeenCalled();
    admit(turnRecord('responding', OLD_OP));
    await stopping;
    expect(h.client.stopTurn.mock.calls).toEqual([[{ turnId: TURN }]]);
    expect(h.client.getTurnByOperation).not.toHaveBeenCalled();
    expect(h.client.getTimeline).not.toHaveBeenCalled();
    expect(h.conversation.snapshot().turn.phase).toBe('stopped');
  });
});

describe('AskConversation: an operation left pending by an earlier page', () => {
  function pendingAfterReload(stop: () => Promise<unknown>) {
    const h = harness();
    storeLocator(h, { operationId: OLD_OP, conversationId: CONV });
    // Not admitted while the page recovered; admitted by the time the next message is sent.
    let lookups = 0;
    h.client.getTurnByOperation.mockImplementation(async (): Promise<AssistantTurn | null> => {
      lookups += 1;
      return lookups > 40 ? turnRecord('responding', OLD_OP) : null;
    });
    h.client.stopTurn.mockImplementation(stop as never);
    return h;
  }

  it('stops it and waits for its commit to end before submitting the new message', async () => {
    const h = pendingAfterReload(async () => ({ result: 'commit_in_progress', turn: turnRecord('committing', OLD_OP) }));
    await h.conversation.setAccount('uid-a');
    await h.conversation.present(7, false);
    expect(h.conversation.snapshot().turn.phase).toBe('idle');
    const committing = page([], { activeTurn: turnRecord('committing', OLD_OP), activeTurnCursor: '1-2' });
    h.client.getTimeline.mockResolvedValueOnce(committing).mockResolvedValueOnce(committing).mockResolvedValue(page([]));
    const timelineReadsBefore = h.client.getTimeline.mock.calls.length;

    expect(h.conversation.send('next question', 'enter')).toBe(true);
    await until(() => h.client.submitTurn.mock.calls.length === 1);
    expect(h.client.stopTurn).toHaveBeenCalledWith({ turnId: TURN });
    expect(h.client.getTimeline.mock.calls.length - timelineReadsBefore).toBe(3);
    expect(h.client.stopTurn.mock.invocationCallOrder[0]).toBeLessThan(h.client.submitTurn.mock.invocationCallOrder[0]);
    expect(h.client.submitTurn.mock.calls[0][0]).toMatchObject({ message: 'next question' });
    expect(h.client.submitTurn.mock.calls[0][0].operationId).not.toBe(OLD_OP);
  });

  it('shows "request failed" and sends nothing when the earlier turn cannot be stopped', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const h = pendingAfterReload(async () => {
      throw new Error('refused');
    });
    await h.conversation.setAccount('uid-a');
    await h.conversation.present(7, false);
    h.conversation.send('next question', 'enter');
    await until(() => h.conversation.snapshot().requestFailed);
    expect(h.client.submitTurn).not.toHaveBeenCalled();
  });
});
