// @vitest-environment jsdom
// Closing the panel and opening it again: an exchange still open at the close (an answer on its
// way, a message waiting for its turn) is there again with its whole answer, whether the same
// page resumes the presentation or a new page starts from the cache; each reopening lifts the
// daily limit; the usage running out is told only while the panel is on screen.
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { featureKeys } from '../../frame/storage';
import { AssistantApiError, type AssistantTurn, type TimelinePage } from '../api';
import { AT, CONV, finalEvent, harness, ready, scripted, streamEvent, TURN, turnRecord, until } from './testing/askHarness';
import { shownAnswer } from './turnState';

type Harness = ReturnType<typeof harness>;

beforeEach(() => {
  vi.stubGlobal('IDBKeyRange', IDBKeyRange);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const question = { type: 'event', event: { eventId: 'q1', turnId: TURN, author: 'user', content: 'hi', createdAt: AT, kind: 'ordinary' } } as const;

// The back end while the turn still runs: the question in the timeline, the turn responding.
function stillRunning(h: Harness) {
  const page: TimelinePage = { items: [question], activeTurn: turnRecord('responding', 'op'), activeTurnCursor: '1-2', nextCursor: null };
  h.client.getTimeline.mockResolvedValue(page);
  h.client.getTurn.mockResolvedValue(turnRecord('responding', 'op'));
  h.client.getTurnByOperation.mockResolvedValue(turnRecord('responding', 'op'));
  // Streamed from its start again: every delta, then the final answer.
  h.streams.push(scripted([streamEvent('turn.delta', 1, { text: 'Hel' }), streamEvent('turn.delta', 2, { text: 'lo' }), finalEvent('Hello there')]));
}

const users = (h: Harness) => h.conversation.snapshot().messages.filter((message) => message.author === 'user').map((message) => message.content);

describe('AskConversation: closed mid-answer, opened again', () => {
  it.each([
    ['the answer was streaming; the same page resumes', 'streaming', 'resumed'],
    ['the answer was streaming; a new page starts from the cache', 'streaming', 'new page'],
    ['the message waited for its turn; the same page resumes', 'waiting', 'resumed'],
  ] as const)('keeps the exchange when %s', async (_name, at, reopened) => {
    const database = new IDBFactory();
    const h = harness({ indexedDB: database });
    // A conversation known before: the cache has a row to keep the open turn in.
    h.client.getLatestConversation.mockResolvedValue({ conversation: { id: CONV, createdAt: AT, updatedAt: AT }, timeline: { items: [], activeTurn: null, activeTurnCursor: null, nextCursor: null } } as never);
    await ready(h);
    let admit: (turn: AssistantTurn) => void = () => {};
    if (at === 'waiting') {
      h.client.submitTurn.mockReturnValueOnce(new Promise((resolve) => (admit = resolve)));
    } else {
      h.streams.push(scripted([streamEvent('turn.delta', 1, { text: 'Hel' })]));
    }
    h.conversation.send('hi', 'enter');
    await until(() => (at === 'waiting' ? h.client.submitTurn.mock.calls.length === 1 : h.conversation.snapshot().turn.text === 'Hel'));

    await h.conversation.closed();
    expect(h.conversation.snapshot().messages).toEqual([]);
    // Admitted after the close: the locator kept for the next opening names the turn.
    admit(turnRecord('queued', 'op'));
    await until(() => JSON.parse(h.session.read(featureKeys.askSessionLocator) ?? '{}').turnId === TURN);

    const shown = reopened === 'resumed' ? h : harness({ indexedDB: database });
    stillRunning(shown);
    if (reopened === 'resumed') {
      await shown.conversation.present(8, false);
    } else {
      await ready(shown);
    }
    await until(() => shown.conversation.snapshot().turn.phase === 'committed');
    expect(users(shown)).toEqual(['hi']);
    expect(shownAnswer(shown.conversation.snapshot().turn)).toBe('Hello there');
    // From the turn's start, not from where the closed page was.
    expect(shown.client.streamTurn.mock.calls.at(-1)?.[0]).toMatchObject({ turnId: TURN, after: '0-0' });
    // The answer now ended is what the cache keeps.
    await shown.conversation.closed();
    const later = harness({ indexedDB: database });
    await ready(later);
    expect(later.conversation.snapshot().messages.map((message) => [message.author, message.content])).toEqual([
      ['user', 'hi'],
      ['assistant', 'Hello there'],
    ]);
    expect(later.client.getTurn).not.toHaveBeenCalled();
  });

  it('forgets the locator of an exchange that ended before the close', async () => {
    const h = harness();
    await ready(h);
    h.streams.push(scripted([finalEvent('Done')]));
    h.conversation.send('hi', 'enter');
    await until(() => h.conversation.snapshot().turn.phase === 'committed');
    await h.conversation.closed();
    expect(h.session.read(featureKeys.askSessionLocator)).toBeNull();
    const lookups = h.client.getTurn.mock.calls.length;
    await h.conversation.present(8, false);
    expect(h.client.getTurn).toHaveBeenCalledTimes(lookups);
    expect(h.client.getTimeline).not.toHaveBeenCalled();
    expect(h.client.streamTurn).toHaveBeenCalledTimes(1);
  });
});

describe('AskConversation: the daily limit', () => {
  it.each([
    ['resumed', false],
    ['opened afresh', true],
  ])('is lifted when the panel is %s, and the back end is asked again', async (_name, fresh) => {
    const h = harness();
    await ready(h);
    h.client.submitTurn.mockRejectedValueOnce(new AssistantApiError('Assistant Turn failed: 429', 429, { code: 'ASK_DAILY_LIMIT_EXCEEDED', dailyLimit: 20 }));
    h.conversation.send('hello', 'enter');
    await until(() => h.conversation.snapshot().block !== null);
    expect(h.conversation.snapshot().block).toEqual({ kind: 'daily-limit', limit: 20 });
    await h.conversation.closed();
    // Closing alone keeps it: the panel is not shown.
    expect(h.conversation.snapshot().block).toEqual({ kind: 'daily-limit', limit: 20 });
    await h.conversation.present(8, fresh);
    expect(h.conversation.snapshot().block).toBeNull();
    expect(h.conversation.send('again', 'enter')).toBe(true);
    await until(() => h.client.submitTurn.mock.calls.length === 2);
  });

  it('is not lifted by a composer focus or by the same presentation again', async () => {
    const h = harness();
    await ready(h);
    h.client.submitTurn.mockRejectedValueOnce(new AssistantApiError('Assistant Turn failed: 429', 429, { code: 'ASK_DAILY_LIMIT_EXCEEDED', dailyLimit: 20 }));
    h.conversation.send('hello', 'enter');
    await until(() => h.conversation.snapshot().block !== null);
    await h.conversation.present(7, false);
    expect(h.conversation.snapshot().block).toMatchObject({ kind: 'daily-limit' });
  });
});

describe('AskConversation: usage running out', () => {
  const exhausted = { usage: { version: 1, state: 'exhausted', resetsAt: AT, blockingRules: [{ quotaKey: 'agent', period: 'week', resetsAt: AT }] } };
  const available = { usage: { version: 1, state: 'available', legacyDailyLimitActive: false } };

  it('is told only while the panel is on screen', async () => {
    let visible = true;
    const h = harness();
    h.deps.visible = () => visible;
    await h.conversation.setAccount('uid-a');
    // Before any presentation: blocked, not told.
    h.client.getUsage.mockResolvedValueOnce(exhausted as never);
    await h.conversation.refreshUsage();
    expect(h.conversation.snapshot().block).toMatchObject({ kind: 'usage' });
    h.client.getUsage.mockResolvedValueOnce(available as never);
    await h.conversation.refreshUsage();
    await h.conversation.present(7, false);
    // Presented, but the page hidden.
    visible = false;
    h.client.getUsage.mockResolvedValueOnce(exhausted as never);
    await h.conversation.refreshUsage();
    h.client.getUsage.mockResolvedValueOnce(available as never);
    await h.conversation.refreshUsage();
    expect(h.deps.track).not.toHaveBeenCalledWith('usage_exhausted');
    // On screen: told once, as it becomes exhausted.
    visible = true;
    for (const answer of [exhausted, exhausted]) {
      h.client.getUsage.mockResolvedValueOnce(answer as never);
      await h.conversation.refreshUsage();
    }
    expect(vi.mocked(h.deps.track).mock.calls.filter(([name]) => name === 'usage_exhausted')).toHaveLength(1);
    // Closed: not told again.
    h.client.getUsage.mockResolvedValueOnce(available as never);
    await h.conversation.refreshUsage();
    await h.conversation.closed();
    h.client.getUsage.mockResolvedValueOnce(exhausted as never);
    await h.conversation.refreshUsage();
    expect(vi.mocked(h.deps.track).mock.calls.filter(([name]) => name === 'usage_exhausted')).toHaveLength(1);
  });
});
