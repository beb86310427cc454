import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { MAX_FRAME_CHARS } from './deviceSocket';
import { busy, MAX_RUNNING_INVOCATIONS, MAX_WAITING_INVOCATIONS } from './invocationQueue';
import { SEEN_IDS_KEY } from './seenIds';
import { serviceFrame } from './testing/fakeSocket';
import { createSocketHarness, type SocketHarness } from './testing/socketHarness';

let h: SocketHarness;
beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-01T10:00:00.000Z'));
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  h = createSocketHarness();
});
afterEach(() => {
  h.socket.close();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function invocation(fields: Record<string, unknown> = {}) {
  return serviceFrame('invocation.request', {
    invocationId: 'inv-1',
    capabilityId: 'fs.list',
    args: { path: '~' },
    ...fields,
  });
}

describe('opening a connection', () => {
  it('authenticates, says hello with the native folders, reports the chat and beats at once and every 30 s', async () => {
    h.socket.setInChat(true);
    h.socket.connect();
    expect(h.socket.getState()).toBe('connecting');
    await vi.advanceTimersByTimeAsync(0);
    const socket = await h.openLatest();
    expect(h.socket.getState()).toBe('handshaking');
    expect(socket.url).toBe('ws://relay.test/ws');
    expect(socket.sent.map((frame) => frame.type)).toEqual([
      'client.authenticate',
      'device.hello',
      'client.status',
      'device.heartbeat',
    ]);
    expect(socket.sent[0]).toEqual({ type: 'client.authenticate', token: 'token-1' });
    expect(socket.sent[1]).toEqual({
      type: 'device.hello',
      id: expect.any(String),
      timestamp: '2026-03-01T10:00:00.000Z',
      deviceId: 'd_0123456789abcdef0123456789abcdef',
      protocol: 'canonical-v1',
      platform: 'linux',
      appVersion: '1.2.3',
      grantedRoots: ['/home/robin/Projects'],
      usageNotifications: true,
    });
    expect(socket.sent[2]).toEqual({ type: 'client.status', inChat: 1 });
    socket.receive(serviceFrame('cloud.hello_ack', { capabilities: ['fs.list', 'fs.read'] }));
    expect(h.socket.getState()).toBe('online');
    expect(h.socket.getCapabilities()).toEqual(['fs.list', 'fs.read']);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(socket.sentOfType('device.heartbeat')).toHaveLength(3);
  });

  it('closes with 4000 when nothing arrives for 90 s, and any parsed frame re-arms the watchdog', async () => {
    const socket = await h.goOnline();
    await vi.advanceTimersByTimeAsync(80_000);
    socket.receive({ type: 'something.new', id: 'x' });
    await vi.advanceTimersByTimeAsync(80_000);
    expect(socket.closedWith).toBeNull();
    socket.receive('not json');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(socket.closedWith).toEqual({ code: 4000, reason: 'heartbeat timeout' });
  });

  it('backs off 1, 2, 4 … 30 s plus up to 499 ms of jitter, and stays at 30 s after 10 failures', async () => {
    h.random = 0.999;
    h.socket.connect();
    await vi.advanceTimersByTimeAsync(0);
    const expected = [1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000, 30000, 30000, 30000, 30000];
    for (const base of expected) {
      const before = h.sockets.length;
      h.latest().drop();
      expect(h.socket.getState()).toBe('reconnecting');
      await vi.advanceTimersByTimeAsync(base + 498);
      expect(h.sockets).toHaveLength(before);
      await vi.advanceTimersByTimeAsync(1);
      expect(h.sockets).toHaveLength(before + 1);
    }
    // A hello resets the back-off.
    await h.openLatest();
    h.latest().receive(serviceFrame('cloud.hello_ack'));
    h.random = 0;
    const before = h.sockets.length;
    h.latest().drop();
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.sockets).toHaveLength(before + 1);
  });

  it('waits 5 s plus jitter between token attempts while nobody is signed in, and never opens', async () => {
    h.token = null;
    h.random = 0.5;
    h.socket.connect();
    await vi.advanceTimersByTimeAsync(5249);
    expect(h.tokenRequests).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.tokenRequests).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(5250 * 3);
    expect(h.tokenRequests).toHaveLength(5);
    expect(h.sockets).toHaveLength(0);
  });

  it('a connect that started earlier does not open a socket once a newer one began', async () => {
    let release: (token: string) => void = () => {};
    h.deps.getToken = () => new Promise((resolve) => (release = resolve));
    h.socket.connect();
    const first = release;
    h.socket.connect();
    first('old-token');
    await vi.advanceTimersByTimeAsync(0);
    expect(h.sockets).toHaveLength(0);
    release('new-token');
    await vi.advanceTimersByTimeAsync(0);
    expect(h.sockets).toHaveLength(1);
  });
});

describe('authentication errors', () => {
  it.each([
    ['token-revoked', true, false],
    ['token-expired', false, true],
    ['invalid-token', false, false],
    ['auth-unavailable', false, false],
  ])('%s: signs out %s, forces a refresh %s, and closes 1000', async (code, signsOut, forces) => {
    const socket = await h.goOnline();
    socket.receive(serviceFrame('cloud.auth_error', { code }));
    expect(socket.closedWith).toEqual({ code: 1000, reason: 'Authentication ended' });
    expect(h.signOut).toHaveBeenCalledTimes(signsOut ? 1 : 0);
    await vi.advanceTimersByTimeAsync(1500);
    expect(h.tokenRequests).toEqual([false, forces]);
    expect(h.sockets).toHaveLength(2);
  });

  it('refreshCredentials reconnects with a forced token', async () => {
    const socket = await h.goOnline();
    h.socket.refreshCredentials();
    expect(socket.closedWith).toEqual({ code: 1000, reason: 'Refresh credentials' });
    await vi.advanceTimersByTimeAsync(1500);
    expect(h.tokenRequests).toEqual([false, true]);
  });
});

describe('receipts and duplicates', () => {
  it('acknowledges a repeated request again but runs it once, also after a restart within 10 minutes', async () => {
    const socket = await h.goOnline();
    const request = invocation();
    socket.receive(request);
    socket.receive(request);
    await vi.advanceTimersByTimeAsync(0);
    expect(socket.sentOfType('client.received')).toEqual([
      expect.objectContaining({ originId: request.id, originType: 'invocation.request', originTimestamp: request.timestamp }),
      expect.objectContaining({ originId: request.id }),
    ]);
    expect(h.dispatch).toHaveBeenCalledTimes(1);
    h.socket.close();

    await vi.advanceTimersByTimeAsync(9 * 60_000);
    const restarted = createSocketHarness(h.storage);
    const again = await restarted.goOnline();
    again.receive(request);
    await vi.advanceTimersByTimeAsync(0);
    expect(restarted.dispatch).not.toHaveBeenCalled();
    restarted.socket.close();

    await vi.advanceTimersByTimeAsync(2 * 60_000);
    const late = createSocketHarness(h.storage);
    const third = await late.goOnline();
    third.receive(request);
    await vi.advanceTimersByTimeAsync(0);
    expect(late.dispatch).toHaveBeenCalledTimes(1);
    late.socket.close();
  });

  it('keeps at most 2,000 ids, dropping the oldest first', async () => {
    const socket = await h.goOnline();
    for (let index = 0; index < 2001; index += 1) {
      socket.receive({ type: 'event.push', id: `push-${index}`, timestamp: 't', payload: { event: 'notice' } });
    }
    const stored = JSON.parse(h.storage.getItem(SEEN_IDS_KEY) ?? '[]') as [string, number][];
    expect(stored).toHaveLength(2000);
    expect(stored[0]?.[0]).toBe('push-1');
  });

  it('gives the turn stream no receipt and never treats it as a duplicate', async () => {
    const pushes: unknown[] = [];
    h.deps.onPush = (frame) => pushes.push(frame);
    const socket = await h.goOnline();
    const frame = serviceFrame('event.push', { payload: { event: 'assistant.turn_stream.v1', seq: 1 } });
    socket.receive(frame);
    socket.receive(frame);
    expect(socket.sentOfType('client.received')).toEqual([]);
    expect(pushes).toHaveLength(2);
  });

  it('answers "cloud.test" and ignores frames of unknown shape without dropping the connection', async () => {
    const socket = await h.goOnline();
    socket.receive({ type: 'cloud.test', id: 'probe-1' });
    socket.receive({ type: 'cloud.hello_ack' });
    socket.receive([1, 2]);
    expect(socket.sentOfType('client.test')).toEqual([
      expect.objectContaining({ inReplyTo: 'probe-1', message: 'hellofromclient' }),
    ]);
    expect(socket.closedWith).toBeNull();
  });
});

describe('invocations', () => {
  it('acknowledges, then sends the result with the whole result object as data', async () => {
    const socket = await h.goOnline();
    socket.receive(invocation());
    expect(socket.sentOfType('invocation.ack')).toEqual([
      expect.objectContaining({ invocationId: 'inv-1' }),
    ]);
    expect(h.socket.pendingInvocationIds().has('inv-1')).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(socket.sentOfType('invocation.result')).toEqual([
      expect.objectContaining({
        invocationId: 'inv-1',
        success: true,
        data: { success: true, data: { answered: true } },
      }),
    ]);
    socket.receive(serviceFrame('cloud.result_ack', { invocationId: 'inv-1' }));
    expect(h.socket.pendingInvocationIds().has('inv-1')).toBe(false);
  });

  it('answers "timeout" when the command outlasts timeoutMs, and "internal" when dispatch throws', async () => {
    let finish: () => void = () => {};
    h.dispatch.mockImplementationOnce(
      () => new Promise((resolve) => (finish = () => resolve({ success: true, data: 'late' }))),
    );
    h.dispatch.mockRejectedValueOnce(new Error('bridge gone'));
    const socket = await h.goOnline();
    socket.receive(invocation({ timeoutMs: 2000 }));
    socket.receive(invocation({ invocationId: 'inv-2' }));
    await vi.advanceTimersByTimeAsync(1999);
    expect(socket.sentOfType('invocation.result').map((frame) => frame.data)).toEqual([
      { success: false, error: { code: 'internal', message: 'bridge gone' } },
    ]);
    await vi.advanceTimersByTimeAsync(1);
    finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(socket.sentOfType('invocation.result').map((frame) => frame.data)).toEqual([
      { success: false, error: { code: 'internal', message: 'bridge gone' } },
      { success: false, error: { code: 'timeout', message: 'invocation exceeded 2000ms' } },
    ]);
  });

  it('waits for a command whose timeoutMs is past what a timer can hold instead of timing out at once', async () => {
    let finish: () => void = () => {};
    h.dispatch.mockImplementationOnce(
      () => new Promise((resolve) => (finish = () => resolve({ success: true, data: 'done' }))),
    );
    const socket = await h.goOnline();
    socket.receive(invocation({ timeoutMs: 2 ** 31 }));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(socket.sentOfType('invocation.result')).toEqual([]);
    finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(socket.sentOfType('invocation.result').map((frame) => frame.data)).toEqual([
      { success: true, data: 'done' },
    ]);
  });

  it('answers a flood of invocations at once: a few run, a bounded number wait, the rest are refused', async () => {
    h.dispatch.mockImplementation(() => new Promise(() => {}));
    const socket = await h.goOnline();
    // Several times what may run and wait together; the bound, not the count, is the point.
    const flood = 500;
    for (let i = 0; i < flood; i += 1) {
      socket.receive(invocation({ id: `frame-${i}`, invocationId: `inv-${i}`, timeoutMs: 10_000 }));
    }
    await vi.advanceTimersByTimeAsync(0);
    expect(h.dispatch).toHaveBeenCalledTimes(MAX_RUNNING_INVOCATIONS);
    const refused = socket.sentOfType('invocation.result');
    expect(refused).toHaveLength(flood - MAX_RUNNING_INVOCATIONS - MAX_WAITING_INVOCATIONS);
    expect(refused[0]?.data).toEqual(busy());
    // The ones that waited end at their limit without ever starting.
    await vi.advanceTimersByTimeAsync(10_000);
    expect(h.dispatch).toHaveBeenCalledTimes(MAX_RUNNING_INVOCATIONS);
    expect(socket.sentOfType('invocation.result')).toHaveLength(flood);
  });

  it('gives the command what is left of the limit, and drops an oversized frame unread', async () => {
    const socket = await h.goOnline();
    socket.receive(invocation({ timeoutMs: 5000 }));
    expect(h.dispatch.mock.lastCall?.[0]).toEqual(expect.objectContaining({ invocationId: 'inv-1' }));
    expect(h.dispatch.mock.lastCall?.[2]).toBe(5000);
    socket.receive({
      ...invocation({ id: 'big', invocationId: 'inv-big' }),
      args: { path: 'x'.repeat(MAX_FRAME_CHARS) },
    });
    expect(socket.sentOfType('client.received').map((frame) => frame.originId)).not.toContain('big');
    expect(h.dispatch).toHaveBeenCalledTimes(1);
  });

  it('sends assistant frames only while online', async () => {
    expect(() => h.socket.sendAssistant({ turn: 1 })).toThrow('Device socket unavailable');
    const socket = await h.goOnline();
    h.socket.sendAssistant({ turn: 1, type: 'ignored' });
    expect(socket.sentOfType('client.assistant')).toEqual([
      { turn: 1, type: 'client.assistant', id: expect.any(String), timestamp: expect.any(String) },
    ]);
  });
});

describe('kept results', () => {
  it('sends an unacknowledged result again, with a new frame id, once the next connection is online', async () => {
    const socket = await h.goOnline();
    socket.receive(invocation());
    await vi.advanceTimersByTimeAsync(0);
    const [first] = socket.sentOfType('invocation.result');
    socket.drop();
    await vi.advanceTimersByTimeAsync(1000);
    const next = await h.openLatest();
    expect(next.sentOfType('invocation.result')).toEqual([]);
    next.receive(serviceFrame('cloud.hello_ack'));
    const [resent] = next.sentOfType('invocation.result');
    expect(resent).toEqual({ ...first, id: expect.any(String), timestamp: expect.any(String) });
    expect(resent?.id).not.toBe(first?.id);
    // Acknowledged: the one after does not send it again.
    next.receive(serviceFrame('cloud.result_ack', { invocationId: 'inv-1' }));
    next.drop();
    await vi.advanceTimersByTimeAsync(1000);
    const third = await h.openLatest();
    third.receive(serviceFrame('cloud.hello_ack'));
    expect(third.sentOfType('invocation.result')).toEqual([]);
  });

  it('sends a result finished while the connection was down once it is back', async () => {
    let finish: () => void = () => {};
    h.dispatch.mockImplementationOnce(
      () => new Promise((resolve) => (finish = () => resolve({ success: true, data: 7 }))),
    );
    const socket = await h.goOnline();
    socket.receive(invocation());
    socket.drop();
    finish();
    await vi.advanceTimersByTimeAsync(0);
    const next = await h.openLatest();
    next.receive(serviceFrame('cloud.hello_ack'));
    expect(next.sentOfType('invocation.result').map((frame) => frame.data)).toEqual([
      { success: true, data: 7 },
    ]);
  });

  it('answers a repeated request with its kept result, without running it again', async () => {
    const socket = await h.goOnline();
    const request = invocation();
    socket.receive(request);
    await vi.advanceTimersByTimeAsync(0);
    socket.receive(request);
    expect(h.dispatch).toHaveBeenCalledTimes(1);
    expect(socket.sentOfType('invocation.result')).toHaveLength(2);
  });

  it('forgets results after 10 minutes', async () => {
    const socket = await h.goOnline();
    socket.receive(invocation());
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(600_001);
    socket.drop();
    await vi.advanceTimersByTimeAsync(1000);
    const next = await h.openLatest();
    next.receive(serviceFrame('cloud.hello_ack'));
    expect(next.sentOfType('invocation.result')).toEqual([]);
  });
});

describe('suspension', () => {
  it('drops the socket and goes idle, and connects again on resume', async () => {
    const socket = await h.goOnline();
    h.socket.setSuspended(true);
    expect(h.socket.getState()).toBe('idle');
    expect(socket.readyState).toBe(3);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(h.sockets).toHaveLength(1);
    h.socket.setSuspended(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.sockets).toHaveLength(2);
  });
});
