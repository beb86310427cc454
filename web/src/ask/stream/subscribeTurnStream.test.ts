import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { TokenRejectedError } from '../../frame/api/errors';
import { AssistantSocketError } from './errors';
import { IDLE_TIMEOUT_MS, MAX_SERVER_MESSAGE_BYTES, READY_TIMEOUT_MS } from './limits';
import type { TurnEvent } from './messages';
import { subscribeTurnStream, type SubscribeTurnStreamOptions } from './subscribeTurnStream';
import {
  deltaMessageOfBytes,
  eventMessage,
  FakeTransport,
  finalEvent,
  OTHER_TURN_ID,
  previewMessageOfBytes,
  ready,
  TURN_ID,
} from './testing/streamFixtures';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

// Starts a subscription over a fake transport that is already open and has answered "ready".
async function subscribed(overrides: Partial<SubscribeTurnStreamOptions> = {}, sendReady = true) {
  const transport = new FakeTransport();
  const events: TurnEvent[] = [];
  const cursors: string[] = [];
  const outcome = subscribeTurnStream({
    turnId: TURN_ID,
    previews: true,
    onEvent: (event) => {
      events.push(event);
    },
    onCursor: (cursor) => {
      cursors.push(cursor);
    },
    createTransport: () => transport,
    ...overrides,
  });
  const settled = vi.fn();
  outcome.then(settled, settled);
  transport.open();
  if (sendReady) {
    transport.receive(ready());
  }
  await vi.advanceTimersByTimeAsync(0);
  return { transport, events, cursors, outcome, settled };
}

async function failure(outcome: Promise<unknown>): Promise<unknown> {
  return outcome.then(
    () => {
      throw new Error('expected the subscription to fail');
    },
    (error: unknown) => error,
  );
}

describe('subscribeTurnStream', () => {
  it('subscribes, hands on events and cursors, acknowledges each frame and settles once on "stream.end"', async () => {
    const { transport, events, cursors, outcome } = await subscribed({ after: '1-4' });
    transport.receive(eventMessage(1, 'turn.delta', { text: 'Hello' }));
    transport.receive(eventMessage(2, 'turn.final', finalEvent('Hello')));
    transport.receive({ type: 'stream.end', reason: 'terminal' });
    await expect(outcome).resolves.toEqual({ terminal: true });
    expect(transport.sent).toEqual([
      { type: 'subscribe.tools', turnId: TURN_ID, after: '1-4' },
      { type: 'ack', frameId: 1 },
      { type: 'ack', frameId: 2 },
    ]);
    expect(events.map((event) => event.type)).toEqual(['turn.delta', 'turn.final']);
    expect(cursors).toEqual(['1-1', '1-2']);
    expect(transport.closes).toEqual([{ code: 1000, reason: 'Subscription released' }]);
    expect(transport.listenerCount()).toBe(0);
  });

  it('asks for the plain stream without previews', async () => {
    const { transport } = await subscribed({ previews: false });
    expect(transport.sent[0]).toEqual({ type: 'subscribe', turnId: TURN_ID });
  });

  const protocolFaults: [string, unknown[], boolean][] = [
    ['frame 3 after frame 1', [eventMessage(1, 'turn.accepted'), eventMessage(3, 'turn.delta', { text: 'x' })], true],
    ['an event of another turn', [eventMessage(1, 'turn.accepted', {}, OTHER_TURN_ID)], true],
    ['an event after a terminal one', [eventMessage(1, 'turn.final', finalEvent()), eventMessage(2, 'heartbeat')], true],
    ['an event after a search confirmation request', [
      eventMessage(1, 'turn.search_confirmation_required', { provider: 'gemini', message: 'Search?', expiresAt: '2026-01-02T03:14:05.000Z' }),
      eventMessage(2, 'heartbeat'),
    ], true],
    ['"stream.end" "terminal" before a terminal event', [{ type: 'stream.end', reason: 'terminal' }], true],
    ['"stream.end" "awaiting_confirmation" without a request', [{ type: 'stream.end', reason: 'awaiting_confirmation' }], true],
    ['a second "ready"', [ready()], true],
    ['an event before "ready"', [eventMessage(1, 'turn.accepted')], false],
    ['"ready" for another turn', [ready(OTHER_TURN_ID)], false],
    ['text that is not JSON', ['{not json'], true],
    ['data that is not text', [42], true],
    ['a message with an unknown key', [{ ...eventMessage(1, 'turn.accepted'), extra: 1 }], true],
    ['a delta of more than 16,000 characters', [eventMessage(1, 'turn.delta', { text: 'x'.repeat(16_001) })], true],
    [`a message of ${MAX_SERVER_MESSAGE_BYTES + 1} bytes`, [previewMessageOfBytes(1, MAX_SERVER_MESSAGE_BYTES + 1)], true],
  ];
  it.each(protocolFaults)('%s fails "protocol-error"', async (_, messages, sendReady) => {
    const { transport, outcome } = await subscribed({}, sendReady);
    for (const message of messages) {
      transport.receive(message);
    }
    const error = await failure(outcome);
    expect(error).toBeInstanceOf(AssistantSocketError);
    expect(error).toMatchObject({ code: 'protocol-error', message: 'Assistant socket interrupted' });
    expect(transport.listenerCount()).toBe(0);
  });

  it(`takes a preview message of exactly ${MAX_SERVER_MESSAGE_BYTES} bytes`, async () => {
    const { transport, events, settled } = await subscribed();
    transport.receive(previewMessageOfBytes(1, MAX_SERVER_MESSAGE_BYTES));
    await vi.advanceTimersByTimeAsync(0);
    expect(events.map((event) => event.type)).toEqual(['turn.preview']);
    expect(settled).not.toHaveBeenCalled();
  });

  it.each([
    ['token-expired', TokenRejectedError],
    ['token-revoked', TokenRejectedError],
    ['invalid-token', TokenRejectedError],
    ['unavailable', AssistantSocketError],
    ['not-found', AssistantSocketError],
  ] as const)('"stream.error" "%s" fails with %o', async (code, type) => {
    const { transport, outcome } = await subscribed();
    transport.receive({ type: 'stream.error', code });
    const error = await failure(outcome);
    expect(error).toBeInstanceOf(type);
    expect(error).toMatchObject({ code });
  });

  describe('waiting messages', () => {
    // The first event's processing hangs, so every later message stays pending.
    async function blocked() {
      let release = () => {};
      const hanging = new Promise<void>((resolve) => {
        release = resolve;
      });
      const context = await subscribed({ onEvent: () => hanging });
      return { ...context, release };
    }

    it.each([
      [36, false],
      [37, true],
    ])('%i waiting messages fail "slow-consumer": %s', async (count, fails) => {
      const { transport, settled, outcome } = await blocked();
      for (let frameId = 1; frameId <= count; frameId += 1) {
        transport.receive(eventMessage(frameId, 'heartbeat'));
      }
      await vi.advanceTimersByTimeAsync(0);
      if (fails) {
        await expect(failure(outcome)).resolves.toMatchObject({ code: 'slow-consumer' });
      } else {
        expect(settled).not.toHaveBeenCalled();
      }
    });

    it.each([
      [4_096, false],
      [4_097, true],
    ])('waiting bytes of 1,024,000 plus %i fail: %s', async (last, fails) => {
      const { transport, settled, outcome } = await blocked();
      transport.receive(previewMessageOfBytes(1, 512_000));
      transport.receive(previewMessageOfBytes(2, 512_000));
      transport.receive(deltaMessageOfBytes(3, last));
      await vi.advanceTimersByTimeAsync(0);
      if (fails) {
        await expect(failure(outcome)).resolves.toMatchObject({ code: 'slow-consumer' });
      } else {
        expect(settled).not.toHaveBeenCalled();
      }
    });

    it('a processed message stops counting', async () => {
      const { transport, settled, release } = await blocked();
      for (let frameId = 1; frameId <= 36; frameId += 1) {
        transport.receive(eventMessage(frameId, 'heartbeat'));
      }
      release();
      await vi.advanceTimersByTimeAsync(0);
      transport.receive(eventMessage(37, 'heartbeat'));
      await vi.advanceTimersByTimeAsync(0);
      expect(settled).not.toHaveBeenCalled();
    });
  });

  it('a close after "turn.final" settles; an earlier close fails "disconnected"', async () => {
    const finished = await subscribed();
    finished.transport.receive(eventMessage(1, 'turn.final', finalEvent()));
    finished.transport.drop();
    await expect(finished.outcome).resolves.toEqual({ terminal: true });

    const early = await subscribed();
    early.transport.receive(eventMessage(1, 'turn.delta', { text: 'half' }));
    early.transport.drop();
    await expect(failure(early.outcome)).resolves.toMatchObject({ code: 'disconnected', ready: true });
  });

  it(`fails "disconnected" without "ready" in ${READY_TIMEOUT_MS / 1000} s`, async () => {
    const { outcome, settled } = await subscribed({}, false);
    await vi.advanceTimersByTimeAsync(READY_TIMEOUT_MS - 1);
    expect(settled).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await expect(failure(outcome)).resolves.toMatchObject({ code: 'disconnected', ready: false });
  });

  it(`fails "disconnected" after ${IDLE_TIMEOUT_MS / 1000} s of silence, checked every 5 s`, async () => {
    const { transport, outcome, settled } = await subscribed();
    await vi.advanceTimersByTimeAsync(30_000);
    transport.receive(eventMessage(1, 'heartbeat'));
    await vi.advanceTimersByTimeAsync(IDLE_TIMEOUT_MS - 1);
    expect(settled).not.toHaveBeenCalled();
    // The next check after the minute of silence.
    await vi.advanceTimersByTimeAsync(5_000);
    await expect(failure(outcome)).resolves.toMatchObject({ code: 'disconnected' });
  });

  it('a throwing onEvent fails "disconnected" with it as the cause', async () => {
    const fault = new Error('display failed');
    const { transport, outcome } = await subscribed({
      onEvent: () => {
        throw fault;
      },
    });
    transport.receive(eventMessage(1, 'turn.accepted'));
    const error = await failure(outcome);
    expect(error).toMatchObject({ code: 'disconnected' });
    expect((error as Error).cause).toBe(fault);
  });

  it('an abort settles with its reason, once', async () => {
    const controller = new AbortController();
    const { transport, outcome } = await subscribed({ signal: controller.signal });
    const reason = new Error('newer turn');
    controller.abort(reason);
    transport.drop();
    await expect(failure(outcome)).resolves.toBe(reason);
    expect(transport.closes).toHaveLength(1);
    await expect(
      subscribeTurnStream({ turnId: TURN_ID, previews: true, signal: controller.signal, onEvent: () => {}, onCursor: () => {} }),
    ).rejects.toBe(reason);
  });

  it('a transport that cannot be made fails "disconnected" before "ready"', async () => {
    const fault = new Error('no bridge');
    const error = await failure(
      subscribeTurnStream({
        turnId: TURN_ID,
        previews: true,
        onEvent: () => {},
        onCursor: () => {},
        createTransport: () => {
          throw fault;
        },
      }),
    );
    expect(error).toMatchObject({ code: 'disconnected', ready: false, cause: fault });
  });
});
