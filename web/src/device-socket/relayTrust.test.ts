// Nothing a relay asks for is served before it acknowledged the hello and, where a proof is
// needed, proved itself; results belong to the account that asked.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { HELLO_DEADLINE_MS } from './deviceSocket';
import type { RelayProofContext } from './relayProof';
import { type FakeSocket, serviceFrame } from './testing/fakeSocket';
import { createSocketHarness, type SocketHarness } from './testing/socketHarness';

// The real check is ECDSA (relayProof.test.ts); here a proof is this text, so each case can
// answer with exactly the wrong part.
const proofFor = (context: RelayProofContext) => `signed:${context.helloId}:${context.deviceId}:${context.account}`;

let h: SocketHarness;
let pushes: unknown[];
let settleCheck: (() => void) | null;
beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  h = createSocketHarness();
  pushes = [];
  settleCheck = null;
  h.deps.onPush = (frame) => pushes.push(frame);
  // The check settles only when the test says so, to show what arrives meanwhile.
  h.deps.checkRelayProof = (proof, context) =>
    new Promise((resolve) => (settleCheck = () => resolve(proof === proofFor(context))));
});
afterEach(() => {
  h.socket.close();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function opened(): Promise<FakeSocket> {
  h.socket.connect();
  await vi.advanceTimersByTimeAsync(0);
  return h.openLatest();
}

function helloId(socket: FakeSocket): string {
  return socket.sentOfType('device.hello')[0]!.id as string;
}

const invocation = (id: string) =>
  serviceFrame('invocation.request', { invocationId: id, capabilityId: 'fs.list', args: { path: '~' } });
const push = () => serviceFrame('event.push', { payload: { event: 'notice' } });

function servedNothing(socket: FakeSocket) {
  expect(h.dispatch).not.toHaveBeenCalled();
  expect(pushes).toEqual([]);
  for (const type of ['client.received', 'invocation.ack', 'invocation.result']) {
    expect(socket.sentOfType(type)).toEqual([]);
  }
}

describe('a relay that has to prove itself', () => {
  it.each([
    ['no proof', (_socket: FakeSocket): string | undefined => undefined],
    ['a proof for another hello', () => proofFor({ helloId: 'other', deviceId: h.deps.deviceId, account: 'user-1' })],
    ['a proof for another account', (socket: FakeSocket) => proofFor({ helloId: helloId(socket), deviceId: h.deps.deviceId, account: 'user-2' })],
    ['a proof for another device', (socket: FakeSocket) => proofFor({ helloId: helloId(socket), deviceId: 'd_other', account: 'user-1' })],
  ])('answering with %s gets nothing served and is disconnected', async (_name, proof) => {
    const socket = await opened();
    const relayProof = proof(socket);
    socket.receive(serviceFrame('cloud.hello_ack', relayProof === undefined ? {} : { relayProof }));
    socket.receive(invocation('inv-1'));
    socket.receive(push());
    settleCheck?.();
    await vi.advanceTimersByTimeAsync(0);
    socket.receive(invocation('inv-2'));
    await vi.advanceTimersByTimeAsync(0);
    servedNothing(socket);
    expect(h.socket.getState()).not.toBe('online');
    expect(socket.closedWith).toEqual({ code: 4001, reason: 'Relay not verified' });
    // And it is tried again later, like any lost connection.
    await vi.advanceTimersByTimeAsync(1500);
    expect(h.sockets).toHaveLength(2);
  });

  it('skipping the handshake gets nothing served, heartbeat answers do not count, and the relay is dropped after 30 s', async () => {
    const socket = await opened();
    socket.receive(invocation('inv-1'));
    socket.receive(push());
    socket.receive(serviceFrame('cloud.heartbeat_ack'));
    await vi.advanceTimersByTimeAsync(HELLO_DEADLINE_MS - 1);
    servedNothing(socket);
    expect(h.socket.getState()).toBe('handshaking');
    expect(() => h.socket.sendAssistant({ turn: 1 })).toThrow('Device socket unavailable');
    expect(socket.closedWith).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(socket.closedWith).toEqual({ code: 4001, reason: 'Relay not verified' });
  });

  it('cannot sign the user out before it proved itself; the connection still ends', async () => {
    const socket = await opened();
    socket.receive(serviceFrame('cloud.auth_error', { code: 'token-revoked' }));
    expect(h.signOut).not.toHaveBeenCalled();
    expect(socket.closedWith).toEqual({ code: 1000, reason: 'Authentication ended' });
  });

  it('a proved relay is served, frames that came while the proof was checked too, in order and once', async () => {
    const socket = await opened();
    socket.receive(serviceFrame('cloud.hello_ack', { relayProof: proofFor({ helloId: helloId(socket), deviceId: h.deps.deviceId, account: 'user-1' }), capabilities: ['fs.list'] }));
    const request = invocation('inv-1');
    socket.receive(request);
    socket.receive(push());
    expect(h.dispatch).not.toHaveBeenCalled();
    settleCheck?.();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.socket.getState()).toBe('online');
    expect(h.socket.getCapabilities()).toEqual(['fs.list']);
    expect(h.dispatch).toHaveBeenCalledTimes(1);
    expect(h.dispatch).toHaveBeenCalledWith(expect.objectContaining({ invocationId: 'inv-1' }), 'user-1', expect.any(Number));
    expect(pushes).toHaveLength(1);
    expect(socket.sentOfType('invocation.result')).toHaveLength(1);
    // The hello deadline no longer applies.
    await vi.advanceTimersByTimeAsync(HELLO_DEADLINE_MS);
    expect(socket.closedWith).toBeNull();
  });
});

describe('a relay whose transport is authenticated (wss)', () => {
  it('serves nothing before the hello is acknowledged, then serves', async () => {
    delete h.deps.checkRelayProof;
    const socket = await opened();
    socket.receive(invocation('early'));
    await vi.advanceTimersByTimeAsync(0);
    servedNothing(socket);
    socket.receive(serviceFrame('cloud.hello_ack'));
    socket.receive(invocation('inv-1'));
    await vi.advanceTimersByTimeAsync(0);
    expect(h.dispatch.mock.calls.map(([request]) => request.invocationId)).toEqual(['inv-1']);
  });
});

describe('results belong to the account that asked', () => {
  it('are never sent on another account\'s connection, and reach the asking account\'s next one', async () => {
    delete h.deps.checkRelayProof;
    let finish: () => void = () => {};
    h.dispatch.mockImplementationOnce(
      () => new Promise((resolve) => (finish = () => resolve({ success: true, data: 'user-1 files' }))),
    );
    const first = await h.goOnline();
    const request = invocation('inv-1');
    first.receive(request);
    expect(h.dispatch).toHaveBeenCalledWith(expect.objectContaining({ invocationId: 'inv-1' }), 'user-1', expect.any(Number));

    // user-2 signs in before the command ends.
    h.user = 'user-2';
    h.token = 'token-2';
    h.socket.reloadIdentity();
    await vi.advanceTimersByTimeAsync(0);
    finish();
    await vi.advanceTimersByTimeAsync(0);
    const second = await h.openLatest();
    second.receive(serviceFrame('cloud.hello_ack'));
    // Their relay asks again with the same frame: a receipt, but neither a run nor the result.
    second.receive(request);
    await vi.advanceTimersByTimeAsync(0);
    expect(second.sent[0]).toEqual({ type: 'client.authenticate', token: 'token-2' });
    expect(second.sentOfType('invocation.result')).toEqual([]);
    expect(second.sentOfType('client.received')).toHaveLength(1);
    expect(h.dispatch).toHaveBeenCalledTimes(1);

    h.user = 'user-1';
    h.token = 'token-1';
    h.socket.reloadIdentity();
    await vi.advanceTimersByTimeAsync(0);
    const third = await h.openLatest();
    third.receive(serviceFrame('cloud.hello_ack'));
    expect(third.sentOfType('invocation.result').map((frame) => frame.data)).toEqual([
      { success: true, data: 'user-1 files' },
    ]);
  });
});
