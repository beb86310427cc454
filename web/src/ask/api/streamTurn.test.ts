import { describe, expect, it, vi } from 'vitest';

import { AuthError } from '../../frame/api/errors';
import type { TokenSource } from '../../frame/api/tokenSources';
import { AssistantStreamError } from '../stream/errors';
import { eventMessage, FakeTransport, finalEvent, ready, TURN_ID } from '../stream/testing/streamFixtures';
import { streamTurn } from './streamTurn';

function tokens() {
  const source = {
    getIdToken: vi.fn(async (force: boolean) => (force ? 'fresh' : 'current')),
    onTokenRevoked: vi.fn(async () => {}),
  } satisfies TokenSource;
  return source;
}

// Transports that each play `script` once opened (one script per subscription attempt).
function transports(scripts: ((transport: FakeTransport) => void)[]) {
  const made: FakeTransport[] = [];
  return {
    made,
    create: () => {
      const transport = new FakeTransport();
      const script = scripts[made.length];
      made.push(transport);
      queueMicrotask(() => {
        transport.open();
        script?.(transport);
      });
      return transport;
    },
  };
}

describe('streamTurn', () => {
  it('"token-expired" forces a fresh token and retries once, from the last cursor', async () => {
    const source = tokens();
    const { made, create } = transports([
      (transport) => {
        transport.receive(ready());
        transport.receive(eventMessage(1, 'turn.accepted'));
        transport.receive({ type: 'stream.error', code: 'token-expired' });
      },
      (transport) => {
        transport.receive(ready());
        transport.receive(eventMessage(1, 'turn.final', finalEvent()));
        transport.receive({ type: 'stream.end', reason: 'terminal' });
      },
    ]);
    const result = await streamTurn({ turnId: TURN_ID, after: '0-0', onEvent: () => {} }, { tokens: source, createTransport: create });
    expect(result).toEqual({ cursor: '1-1', terminal: true });
    expect(source.getIdToken).toHaveBeenCalledTimes(1);
    expect(source.getIdToken).toHaveBeenCalledWith(true);
    expect(made.map((transport) => transport.sent[0])).toEqual([
      { type: 'subscribe', turnId: TURN_ID, after: '0-0' },
      { type: 'subscribe', turnId: TURN_ID, after: '1-1' },
    ]);
  });

  it('a second "token-expired", or "token-revoked", signs out and is not retryable', async () => {
    for (const codes of [['token-expired', 'token-expired'], ['token-revoked']]) {
      const source = tokens();
      const { create } = transports(codes.map((code) => (transport: FakeTransport) => transport.receive({ type: 'stream.error', code })));
      const error = await streamTurn({ turnId: TURN_ID, onEvent: () => {} }, { tokens: source, createTransport: create }).catch((caught: unknown) => caught);
      expect(error).toBeInstanceOf(AssistantStreamError);
      expect((error as AssistantStreamError).cause).toBeInstanceOf(AuthError);
      expect(error).toMatchObject({ retryable: false, cursor: null });
      expect(source.onTokenRevoked).toHaveBeenCalledTimes(1);
    }
  });

  it('a dropped transport fails retryable with the cursor reached', async () => {
    const { create } = transports([
      (transport) => {
        transport.receive(ready());
        transport.receive(eventMessage(1, 'turn.delta', { text: 'Hi' }));
        setTimeout(() => transport.drop(), 0);
      },
    ]);
    const error = await streamTurn({ turnId: TURN_ID, after: '0-0', onEvent: () => {} }, { tokens: tokens(), createTransport: create }).catch((caught: unknown) => caught);
    expect(error).toMatchObject({ name: 'AssistantStreamError', cursor: '1-1', retryable: true });
  });
});
