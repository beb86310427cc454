// @vitest-environment jsdom
// The conversation client against a scripted assistant: submission and its refusals, stopping,
// confirmations, ratings and the cache that brings the conversation back.
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { featureKeys } from '../../frame/storage';
import { AssistantApiError } from '../api';
import type { TurnEvent } from '../stream/messages';
import { AT, CONV, finalEvent, harness, ready, scripted, settle, streamEvent, TURN, turnRecord, until } from './testing/askHarness';
import { shownAnswer } from './turnState';

beforeEach(() => {
  vi.stubGlobal('IDBKeyRange', IDBKeyRange);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('AskConversation: submitting', () => {
  it('sends a message as a turn, streams it to its final answer and keeps the locator', async () => {
    const h = harness();
    await ready(h);
    h.streams.push(scripted([streamEvent('turn.delta', 1, { text: 'Hel' }), streamEvent('turn.delta', 2, { text: 'lo' }), finalEvent('Hello!')]));
    expect(h.conversation.send('hi there', 'enter')).toBe(true);
    await until(() => h.conversation.snapshot().turn.phase === 'committed');
    const view = h.conversation.snapshot();
    expect(view.messages.map((message) => [message.author, message.content])).toEqual([['user', 'hi there']]);
    expect(view.turn.finalEvent?.content).toBe('Hello!');
    expect(view.panelMode).toBe('panel');
    const [submitted] = h.client.submitTurn.mock.calls[0] as [Record<string, unknown>];
    expect(submitted).toMatchObject({ conversationId: null, message: 'hi there', timeZone: 'Asia/Tokyo', clientContext: { timeZone: 'Asia/Tokyo', location: { status: 'not_requested' } } });
    expect(h.client.streamTurn.mock.calls[0][0]).toMatchObject({ turnId: TURN, after: '0-0' });
    const locator = JSON.parse(h.session.read(featureKeys.askSessionLocator) ?? '');
    expect(locator).toMatchObject({ presentationId: 7, accountId: 'uid-a', conversationId: CONV, turnId: TURN });
    expect(h.deps.track).toHaveBeenCalledWith('ask_sent', { method: 'enter', has_quote: false, operation_id: submitted.operationId });
    expect(h.deps.reportTurn).toHaveBeenCalledWith('uid-a', expect.objectContaining({ id: TURN }));
    expect(h.deps.markSurveyStep).toHaveBeenCalledWith('uid-a', 'ask');
    expect(h.deps.invoke).toHaveBeenCalledWith('set_ask_conversation_present', { present: true });
  });

  it('refuses a blank or too long message, and a second one while a turn runs', async () => {
    const h = harness();
    await ready(h);
    expect(h.conversation.send('   ', 'enter')).toBe(false);
    expect(h.conversation.send('x'.repeat(32_001), 'enter')).toBe(false);
    expect(h.conversation.send('first', 'enter')).toBe(true);
    expect(h.conversation.send('second', 'enter')).toBe(false);
    await settle();
    expect(h.client.submitTurn).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the region gate', new AssistantApiError('Assistant Turn failed: 403', 403, { code: 'ASK_REGION_UNAVAILABLE' }), { kind: 'region' }, 'idle', 'hello'],
    ['the daily limit', new AssistantApiError('Assistant Turn failed: 429', 429, { code: 'ASK_DAILY_LIMIT_EXCEEDED', dailyLimit: 20 }), { kind: 'daily-limit', limit: 20 }, 'failed', null],
    ['exhausted usage', new AssistantApiError('Assistant Turn failed: 429', 429, {
      code: 'AGENT_WEEKLY_LIMIT_EXCEEDED',
      usage: { version: 1, state: 'exhausted', resetsAt: AT, blockingRules: [{ quotaKey: 'agent', period: 'week', resetsAt: AT }] },
    }), { kind: 'usage' }, 'failed', null],
  ])('takes its own state for %s, not "request failed"', async (_, error, block, phase, returned) => {
    const h = harness();
    await ready(h);
    h.client.submitTurn.mockRejectedValueOnce(error);
    h.conversation.send('hello', 'enter');
    await until(() => h.conversation.snapshot().block !== null);
    const view = h.conversation.snapshot();
    expect(view.block).toMatchObject(block);
    expect(view.requestFailed).toBe(false);
    expect(view.turn.phase).toBe(phase);
    expect(view.returnedText).toBe(returned);
    if (returned !== null) {
      // The optimistic message goes away with the refused text back in the composer.
      expect(view.messages).toEqual([]);
    }
    // Sending stays off while blocked.
    expect(h.conversation.send('again', 'enter')).toBe(false);
  });

  // Past its deadline the message may still be admitted: meanwhile the turn shows reconnecting
  // with sending held; the turn found by its late answer or by its operation id is followed, and
  // a message never found fails so that sending may start over.
  it.each([
    ['its late answer', { late: true, foundAtLookup: null }, 'committed'],
    ['a lookup by its operation id', { late: false, foundAtLookup: 3 }, 'committed'],
    ['neither, once the lookups are spent', { late: false, foundAtLookup: null }, 'failed'],
  ] as const)('a submission that outlives its 30 s deadline is settled by %s', async (_name, given, phase) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const h = harness({ sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)) });
    await ready(h);
    let answer: (turn: ReturnType<typeof turnRecord>) => void = () => {};
    h.client.submitTurn.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    let lookups = 0;
    h.client.getTurnByOperation.mockImplementation(async () => {
      lookups += 1;
      return lookups === given.foundAtLookup ? turnRecord('queued', 'op') : null;
    });
    h.streams.push(scripted([streamEvent('turn.delta', 1, { text: 'Late' }), finalEvent('Late but whole')]));
    h.conversation.send('hello', 'enter');
    await vi.advanceTimersByTimeAsync(30_001);
    expect(h.conversation.snapshot()).toMatchObject({ requestFailed: true, turn: { phase: 'reconnecting' } });
    expect(h.conversation.send('again', 'enter')).toBe(false);
    if (given.late) {
      answer(turnRecord('queued', 'op'));
    }
    await vi.advanceTimersByTimeAsync(10_500);
    const view = h.conversation.snapshot();
    expect(view.turn.phase).toBe(phase);
    expect(h.client.submitTurn).toHaveBeenCalledTimes(1);
    if (phase === 'committed') {
      expect(view.requestFailed).toBe(false);
      expect(view.turn.finalEvent?.content).toBe('Late but whole');
      expect(h.client.streamTurn.mock.calls[0][0]).toMatchObject({ turnId: TURN, after: '0-0' });
      expect(view.messages.find((message) => message.author === 'user')?.turnId).toBe(TURN);
      expect(JSON.parse(h.session.read(featureKeys.askSessionLocator) ?? '')).toMatchObject({ turnId: TURN });
    } else {
      expect(lookups).toBe(40);
      expect(view).toMatchObject({ requestFailed: true, turn: { failureCode: 'internal_error' } });
      expect(h.client.streamTurn).not.toHaveBeenCalled();
    }
    // Settled either way: the user may send again.
    expect(h.conversation.send('again', 'enter')).toBe(true);
  });

  it('fails with "request failed" on any other error', async () => {
    const h = harness();
    await ready(h);
    h.client.submitTurn.mockRejectedValueOnce(new Error('network down'));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    h.conversation.send('hello', 'enter');
    await until(() => h.conversation.snapshot().turn.phase === 'failed');
    expect(h.conversation.snapshot()).toMatchObject({ requestFailed: true, turn: { failureCode: 'internal_error' } });
  });
});

describe('AskConversation: stopping and confirmations', () => {
  it('shows "finalizing" for a stop answered "commit_in_progress", and the final answer still arrives', async () => {
    const h = harness();
    await ready(h);
    let finish: (event: TurnEvent) => void = () => {};
    h.streams.push(async (args) => {
      await args.onEvent(streamEvent('turn.delta', 1, { text: 'Half' }));
      finish = (event) => void args.onEvent(event);
      return new Promise(() => {});
    });
    h.client.stopTurn.mockResolvedValueOnce({ result: 'commit_in_progress', turn: turnRecord('committing', 'op') });
    h.conversation.send('/slow', 'submit_button');
    await until(() => h.conversation.snapshot().turn.phase === 'generating');
    await h.conversation.stop();
    expect(h.conversation.snapshot().turn).toMatchObject({ phase: 'finalizing', text: 'Half' });
    expect(h.deps.track).toHaveBeenCalledWith('superpower_ask_stop');
    finish(finalEvent('The whole answer'));
    await until(() => h.conversation.snapshot().turn.phase === 'committed');
    expect(h.conversation.snapshot().turn.finalEvent?.content).toBe('The whole answer');
  });

  // Too late to stop: the turn completed meanwhile, and the user sees its answer, however the
  // stop learned of it.
  it.each([
    ['the back end answers "already_terminal" for the turn shown', 'stop'],
    ['the waiting submission is answered with the completed turn', 'submission'],
  ] as const)('Stop on a completed turn shows its answer when %s', async (_name, found) => {
    const h = harness();
    await ready(h);
    const answerEvent = { kind: 'ordinary', eventId: 'answer-1', turnId: TURN, author: 'assistant', content: 'The whole answer', createdAt: AT };
    h.client.getTurnWindow.mockResolvedValue({ turn: turnRecord('completed', 'op'), events: [answerEvent] } as never);
    h.client.stopTurn.mockResolvedValueOnce({ result: 'already_terminal', turn: turnRecord('completed', 'op') });
    let admit: (turn: ReturnType<typeof turnRecord>) => void = () => {};
    if (found === 'submission') {
      h.client.submitTurn.mockReturnValueOnce(new Promise((resolve) => (admit = resolve)));
    } else {
      h.streams.push(scripted([streamEvent('turn.delta', 1, { text: 'Half' })]));
    }
    h.conversation.send('hello', 'enter');
    if (found === 'stop') {
      await until(() => h.conversation.snapshot().turn.phase === 'generating');
    } else {
      await until(() => h.client.submitTurn.mock.calls.length === 1);
    }
    const stopping = h.conversation.stop();
    admit(turnRecord('completed', 'op'));
    await stopping;
    await until(() => h.conversation.snapshot().turn.finalEvent !== null);
    const { turn } = h.conversation.snapshot();
    expect(turn.phase).toBe('committed');
    expect(shownAnswer(turn)).toBe('The whole answer');
    expect(h.conversation.snapshot().requestFailed).toBe(false);
  });

  it('returns to the phase before stopping with "request failed" when the stop fails', async () => {
    const h = harness();
    await ready(h);
    h.streams.push(scripted([streamEvent('turn.delta', 1, { text: 'Half' })]));
    h.client.stopTurn.mockRejectedValueOnce(new Error('refused'));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    h.conversation.send('hello', 'enter');
    await until(() => h.conversation.snapshot().turn.phase === 'generating');
    await h.conversation.stop();
    expect(h.conversation.snapshot()).toMatchObject({ requestFailed: true, turn: { phase: 'generating' } });
  });

  it('answers a location request once per turn with the coarsened location', async () => {
    const h = harness();
    await ready(h);
    h.streams.push(scripted([streamEvent('turn.location_required', 1, { expiresAt: AT })]));
    h.conversation.send('/location', 'enter');
    await until(() => h.conversation.snapshot().turn.confirmation?.kind === 'location');
    await h.conversation.answerLocation(true);
    expect(h.client.respondToLocationRequest).toHaveBeenCalledWith({
      turnId: TURN,
      location: { status: 'available', latitude: 35.69, longitude: 139.69, accuracyMeters: 1_500 },
    });
    expect(h.deps.track).toHaveBeenCalledWith('ask_permission_result', { action: 'allow', permission: 'location' });
    expect(h.conversation.snapshot().turn.confirmation).toBeNull();
  });

  it('sends the search decision and follows the turn again', async () => {
    const h = harness();
    await ready(h);
    h.streams.push(scripted([streamEvent('turn.search_confirmation_required', 1, { provider: 'openai', message: 'Search the web?', expiresAt: AT })]));
    h.conversation.send('/search', 'enter');
    await until(() => h.conversation.snapshot().turn.confirmation?.kind === 'search');
    h.streams.push(scripted([streamEvent('turn.delta', 2, { text: 'Found it' })]));
    await h.conversation.decideSearch('approve');
    expect(h.client.decideSearchConfirmation).toHaveBeenCalledWith({ turnId: TURN, decision: 'approve' });
    await until(() => h.conversation.snapshot().turn.text === 'Found it');
  });
});

describe('AskConversation: ratings and proposals', () => {
  it('likes up, sends a reason for down, and replaces the stored rating', async () => {
    const h = harness();
    await ready(h);
    expect(await h.conversation.rate(TURN, 'up')).toBe(true);
    expect(h.client.addTurnLike).toHaveBeenCalledWith({ turnId: TURN });
    expect(h.conversation.snapshot().ratings).toEqual({ [TURN]: 'up' });
    // Down needs a reason.
    expect(await h.conversation.rate(TURN, 'down', { reasons: [], comment: '' })).toBe(false);
    expect(await h.conversation.rate(TURN, 'down', { reasons: ['x'.repeat(40)], comment: '  too vague  ' })).toBe(true);
    expect(h.client.addTurnFeedback).toHaveBeenCalledWith({ turnId: TURN, type: 'x'.repeat(30), content: 'too vague' });
    expect(h.conversation.snapshot().ratings).toEqual({ [TURN]: 'down' });
    expect(JSON.parse(h.local.read(featureKeys.askTurnRatings('uid-a')) ?? '')).toEqual({ [TURN]: 'down' });
  });

  it('marks the reminder survey step and asks main to sync only for an applied reminder', async () => {
    const h = harness();
    await ready(h);
    expect(await h.conversation.decideAction('op', 'confirm', 'reminder.create')).toBe('applied');
    expect(h.deps.markSurveyStep).toHaveBeenCalledWith('uid-a', 'reminder');
    expect(h.deps.requestReminderSync).toHaveBeenCalledTimes(1);
    vi.mocked(h.deps.markSurveyStep).mockClear();
    vi.mocked(h.deps.requestReminderSync).mockClear();
    await h.conversation.decideAction('op', 'cancel', 'reminder.create');
    await h.conversation.decideAction('op', 'confirm', 'calendar.create');
    vi.mocked(h.client.decideAction).mockResolvedValueOnce({ id: 'op', status: 'rejected', resultEventId: null, replacementOperationId: null });
    await h.conversation.decideAction('op', 'confirm', 'reminder.create');
    expect(h.deps.markSurveyStep).not.toHaveBeenCalled();
    expect(h.deps.requestReminderSync).not.toHaveBeenCalled();
    // A lost request leaves the confirmation as it was.
    vi.mocked(h.deps.requestReminderSync).mockRejectedValueOnce(new Error('no main window'));
    expect(await h.conversation.decideAction('op', 'confirm', 'reminder.update')).toBe('applied');
    expect(h.conversation.snapshot().requestFailed).toBe(false);
  });
});

describe('AskConversation: closing and coming back', () => {
  it('keeps the conversation in the page database and shows it again after a reload', async () => {
    const database = new IDBFactory();
    const h = harness({ indexedDB: database });
    h.local.write(featureKeys.askConversationCache('uid-a'), 'legacy');
    await ready(h);
    h.streams.push(scripted([finalEvent('Hello!')]));
    h.conversation.send('hi', 'enter');
    await until(() => h.conversation.snapshot().turn.phase === 'committed');
    await h.conversation.closed();
    expect(h.conversation.snapshot().messages).toEqual([]);
    expect(h.session.read(featureKeys.askSessionLocator)).toBeNull();
    expect(h.deps.track).toHaveBeenCalledWith('ask_end', { message_count: 1 });

    const again = harness({ indexedDB: database });
    await ready(again);
    expect(again.conversation.snapshot().messages.map((message) => [message.author, message.content])).toEqual([
      ['user', 'hi'],
      ['assistant', 'Hello!'],
    ]);
    expect(again.conversation.snapshot().conversationId).toBe(CONV);
    expect(again.deps.invoke).toHaveBeenCalledWith('set_ask_conversation_present', { present: true });
    // The former local-storage cache is gone once the account's cache was opened.
    expect(h.local.read(featureKeys.askConversationCache('uid-a'))).toBeNull();
    // Another account sees nothing of it.
    const other = harness({ indexedDB: database });
    await ready(other, 'uid-b');
    expect(other.conversation.snapshot().messages).toEqual([]);
  });

  it.each([
    ['the account changes', (h: ReturnType<typeof harness>) => h.conversation.setAccount('uid-b')],
    ['the page goes away', (h: ReturnType<typeof harness>) => h.conversation.persist()],
  ])('keeps a conversation read from the back end in the cache when %s without a close', async (_name, leave) => {
    const database = new IDBFactory();
    const h = harness({ indexedDB: database });
    h.client.getLatestConversation.mockResolvedValue({
      conversation: { id: CONV, createdAt: AT, updatedAt: AT },
      timeline: {
        items: [{ type: 'event', event: { eventId: 'e1', turnId: TURN, author: 'user', content: 'earlier', createdAt: AT, kind: 'ordinary' } }],
        activeTurn: null,
        activeTurnCursor: null,
        nextCursor: null,
      },
    } as never);
    await ready(h);
    await leave(h);
    await new Promise((resolve) => setTimeout(resolve, 20));

    const again = harness({ indexedDB: database });
    await ready(again);
    expect(again.client.getLatestConversation).not.toHaveBeenCalled();
    expect(again.conversation.snapshot().messages.map((message) => message.content)).toEqual(['earlier']);
  });

  it('writes nothing to the cache while a turn is still open', async () => {
    const database = new IDBFactory();
    const h = harness({ indexedDB: database });
    await ready(h);
    h.streams.push(scripted([streamEvent('turn.delta', 1, { text: 'Half' })]));
    h.conversation.send('hi', 'enter');
    await until(() => h.conversation.snapshot().turn.phase === 'generating');
    await h.conversation.persist();
    const again = harness({ indexedDB: database });
    await ready(again);
    expect(again.conversation.snapshot().messages).toEqual([]);
  });

  it('reads the latest conversation from the back end when nothing is cached', async () => {
    const h = harness();
    h.client.getLatestConversation.mockResolvedValue({
      conversation: { id: CONV, createdAt: AT, updatedAt: AT },
      timeline: {
        items: [
          { type: 'event', event: { eventId: 'e1', turnId: TURN, author: 'user', content: 'earlier', createdAt: AT, kind: 'ordinary' } },
          { type: 'event', event: { eventId: 'e2', turnId: TURN, author: 'assistant', content: 'answer', createdAt: AT, kind: 'ordinary' } },
        ],
        activeTurn: null,
        activeTurnCursor: null,
        nextCursor: null,
      },
    } as never);
    await ready(h);
    expect(h.conversation.snapshot().messages.map((message) => message.content)).toEqual(['earlier', 'answer']);
    expect(h.client.getLatestConversation).toHaveBeenCalledWith({ limit: 30 });
  });

  it('refreshes the usage state and blocks sending once it is exhausted', async () => {
    const h = harness();
    await ready(h);
    h.client.getUsage.mockResolvedValueOnce({
      usage: { version: 1, state: 'exhausted', resetsAt: AT, blockingRules: [{ quotaKey: 'agent', period: 'week', resetsAt: AT }] },
    } as never);
    await h.conversation.refreshUsage();
    expect(h.conversation.snapshot().block).toMatchObject({ kind: 'usage' });
    expect(h.deps.track).toHaveBeenCalledWith('usage_exhausted');
    expect(h.conversation.send('hello', 'enter')).toBe(false);
  });
});
