import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { StreamTurnArgs, StreamTurnResult } from '../api/streamTurn';
import { AskTurnLoop, type TurnLoopClient } from './askTurnLoop';
import { AssistantSocketError, AssistantStreamError } from './errors';
import type { TurnEvent } from './messages';
import { reconnectDelay } from './reconnectDelay';
import { eventMessage, finalEvent, TURN_ID } from './testing/streamFixtures';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

// A seeded generator (mulberry32), so the jitter is the same on every run.
function seeded(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state + 0x6d2b79f5) | 0;
    let t = Math.imul(state ^ (state >>> 15), 1 | state);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const event = (frameId: number, type: string, payload: Record<string, unknown> = {}) =>
  eventMessage(frameId, type, payload).event as TurnEvent;
const retryable = (cursor: string | null) =>
  new AssistantStreamError(cursor, new AssistantSocketError('disconnected', true));

function harness(streams: ((args: StreamTurnArgs) => Promise<StreamTurnResult>)[], turnStatus = 'responding') {
  const calls: { after: string | null | undefined; at: number }[] = [];
  const client: TurnLoopClient = {
    streamTurn: vi.fn((args: StreamTurnArgs) => {
      calls.push({ after: args.after, at: Date.now() });
      const next = streams.shift();
      // With no script left, the stream stays open until the loop aborts it, as a real one does.
      return next === undefined
        ? new Promise<StreamTurnResult>((_, reject) =>
            args.signal?.addEventListener('abort', () => reject(args.signal?.reason)),
          )
        : next(args);
    }),
    getTurn: vi.fn(async () => ({ status: turnStatus })),
    getTurnWindow: vi.fn(async () => ({
      turn: { status: 'completed' },
      events: [
        { turnId: TURN_ID, author: 'assistant', content: 'earlier' },
        { turnId: TURN_ID, author: 'assistant', content: 'last' },
        { turnId: 'another', author: 'assistant', content: 'not this turn' },
      ],
    })),
  };
  const steps = {
    display: vi.fn(),
    saveCursor: vi.fn(),
    reconnecting: vi.fn(),
    dropPreview: vi.fn(),
    ended: vi.fn(),
  };
  return { client, steps, calls };
}

describe('reconnectDelay', () => {
  it('starts at 250 ms, doubles to 5 s and stays within ×0.75–1.25', () => {
    expect([1, 2, 3, 4, 5, 6, 7].map((attempt) => reconnectDelay(attempt, () => 0.5))).toEqual([
      250, 500, 1000, 2000, 4000, 5000, 5000,
    ]);
    expect(reconnectDelay(1, () => 0)).toBe(187.5);
    expect(reconnectDelay(9, () => 0.999999)).toBeCloseTo(6250, 0);
  });
});

describe('AskTurnLoop', () => {
  it('resumes from the last cursor after the back-off, and ends at a terminal event', async () => {
    const random = seeded(7);
    const expected = seeded(7);
    const { client, steps, calls } = harness([
      async (args) => {
        await args.onEvent(event(1, 'turn.delta', { text: 'Hel' }));
        await args.onCursor?.('1-1');
        throw retryable('1-1');
      },
      async () => {
        throw retryable('1-1');
      },
      async (args) => {
        await args.onEvent(event(2, 'turn.final', finalEvent('Hello')));
        await args.onCursor?.('1-2');
        return { cursor: '1-2', terminal: true };
      },
    ]);
    const loop = new AskTurnLoop();
    const done = loop.start({ turnId: TURN_ID, client, steps, isCurrent: () => true, random });
    await vi.advanceTimersByTimeAsync(20_000);
    await done;
    expect(calls.map((call) => call.after)).toEqual(['0-0', '1-1', '1-1']);
    const first = reconnectDelay(1, expected);
    const second = reconnectDelay(2, expected);
    expect(calls[1].at - calls[0].at).toBeGreaterThanOrEqual(Math.floor(first));
    expect(calls[1].at - calls[0].at).toBeLessThanOrEqual(Math.ceil(first));
    expect(calls[2].at - calls[1].at).toBeGreaterThanOrEqual(Math.floor(second));
    expect(calls[2].at - calls[1].at).toBeLessThanOrEqual(Math.ceil(second));
    expect(steps.reconnecting.mock.calls).toEqual([[false], [false]]);
    expect(steps.saveCursor.mock.calls.map(([cursor]) => cursor)).toContain('1-2');
    expect(steps.display.mock.calls.map(([shown]) => (shown as TurnEvent).type)).toEqual(['turn.delta', 'turn.final']);
  });

  it('a non-retryable failure shows a failed request, reconciles once and waits', async () => {
    const { client, steps } = harness([
      async () => {
        throw new AssistantStreamError('1-3', new AssistantSocketError('protocol-error', true));
      },
    ]);
    const loop = new AskTurnLoop();
    const done = vi.fn();
    void loop.start({ turnId: TURN_ID, client, steps, isCurrent: () => true }).then(done);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(steps.reconnecting.mock.calls).toEqual([[true]]);
    expect(steps.dropPreview).toHaveBeenCalledTimes(1);
    expect(client.getTurn).toHaveBeenCalledTimes(1);
    // The assistant client's own form, so the client is passed to the loop as it is.
    expect(client.getTurn).toHaveBeenCalledWith({ turnId: TURN_ID, timeoutMs: 30_000 }, { signal: expect.any(AbortSignal) });
    expect(client.streamTurn).toHaveBeenCalledTimes(1);
    expect(done).not.toHaveBeenCalled();
    // The 10 s poll goes on; the turn completes and is shown from its last assistant event.
    vi.mocked(client.getTurn).mockResolvedValue({ status: 'completed' });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(steps.ended).toHaveBeenCalledWith({ status: 'completed' }, expect.objectContaining({ content: 'last' }));
    expect(done).toHaveBeenCalled();
  });

  it.each([
    ['a newer turn', (loop: AskTurnLoop) => loop.start({ turnId: TURN_ID, client: harness([]).client, steps: harness([]).steps, isCurrent: () => true })],
    ['a new presentation or another account', (_: AskTurnLoop, stale: { current: boolean }) => {
      stale.current = false;
    }],
  ])('%s makes the loop stop without an error', async (_, makeStale) => {
    const stale = { current: true };
    let fail: (error: unknown) => void = () => {};
    const { client, steps } = harness([
      (args) =>
        new Promise<StreamTurnResult>((_resolve, reject) => {
          fail = reject;
          args.signal?.addEventListener('abort', () => reject(args.signal?.reason));
        }),
    ]);
    const loop = new AskTurnLoop();
    const done = loop.start({ turnId: TURN_ID, client, steps, isCurrent: () => stale.current });
    await vi.advanceTimersByTimeAsync(0);
    void makeStale(loop, stale);
    fail(retryable('1-1'));
    await vi.advanceTimersByTimeAsync(30_000);
    await expect(done).resolves.toBeUndefined();
    expect(steps.reconnecting).not.toHaveBeenCalled();
    expect(client.streamTurn).toHaveBeenCalledTimes(1);
    loop.abort();
  });

  it('a turn found failed by the poll ends the loop and its stream', async () => {
    const { client, steps } = harness([], 'failed');
    const loop = new AskTurnLoop();
    const done = loop.start({ turnId: TURN_ID, client, steps, isCurrent: () => true });
    await vi.advanceTimersByTimeAsync(10_000);
    await done;
    expect(steps.ended).toHaveBeenCalledWith({ status: 'failed' }, null);
    const [[args]] = vi.mocked(client.streamTurn).mock.calls;
    expect(args.signal?.aborted).toBe(true);
  });
});
