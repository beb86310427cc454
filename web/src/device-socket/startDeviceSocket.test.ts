// @vitest-environment jsdom
import { generateKeyPairSync, sign } from 'node:crypto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge, listen } from '../frame/bridge';
import type { AssistantSeams } from './assistantSeams';
import { DeviceEvents } from './deviceEvents';
import { type RelayProofContext, relayProofMessage } from './relayProof';
import { runDeviceSocket, type RunningDeviceSocket, type StartDeps } from './startDeviceSocket';
import { FakeSocket, memoryStorage, serviceFrame, testStamp } from './testing/fakeSocket';

// Signed as the local back end signs (relayProof.test.ts checks the two agree).
const relayKeys = generateKeyPairSync('ec', { namedCurve: 'P-256' });
const signRelayProof = (key: typeof relayKeys.privateKey, context: RelayProofContext) =>
  sign('sha256', Buffer.from(relayProofMessage(context)), { key, dsaEncoding: 'ieee-p1363' }).toString('base64url');
const RELAY_PROOF_KEY = relayKeys.publicKey.export({ type: 'spki', format: 'der' }).toString('base64');
const LOOPBACK_RELAY = { relayUrl: 'ws://127.0.0.1:8080/ws', stagingRelayUrl: '', channel: 'dev', storageBucket: 'b', relayProofKey: RELAY_PROOF_KEY };

let bridge: FakeBridge;
let sockets: FakeSocket[];
let identityCallback: (uid: string | null) => void;
let tokens: Record<string, string>;
let user: string | null;
let emitTo: ReturnType<typeof vi.fn<StartDeps['emitTo']>>;
type Hub = StartDeps['resourceHub'];
let hub: { [K in keyof Hub]: ReturnType<typeof vi.fn<Hub[K]>> };
let relayFrames: unknown[];
let watcherPayloads: unknown[];
let events: DeviceEvents;
let eventPayloads: unknown[];
let windowEvents: EventTarget & { navigator: { onLine: boolean; userAgent: string } };
let running: RunningDeviceSocket | null;

const seams: AssistantSeams = {
  createStreamRelay: () => ({
    frame: (frame) => relayFrames.push(frame),
    state: () => {},
    authError: () => {},
    dispose: () => {},
  }),
  createTurnWatcher: () => ({ receive: (_account, payload) => watcherPayloads.push(payload), dispose: () => {} }),
  watchConnectorAuthorization: () => () => {},
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  bridge = createFakeBridge();
  bridge.handle('plugin:app|version', () => '1.2.3');
  bridge.handle('get_device_access', () => ({
    grantedFolders: ['/home/robin/Projects'],
    scriptsEnabled: true,
    locationToolEnabled: false,
  }));
  sockets = [];
  tokens = { alice: 'token-alice', bob: 'token-bob' };
  user = null;
  emitTo = vi.fn(async () => {});
  hub = {
    receive: vi.fn<Hub['receive']>(),
    recover: vi.fn<Hub['recover']>(),
    setAccount: vi.fn<Hub['setAccount']>(),
    setAvailable: vi.fn<Hub['setAvailable']>(),
    setReleaseTarget: vi.fn<Hub['setReleaseTarget']>(),
  };
  relayFrames = [];
  watcherPayloads = [];
  events = new DeviceEvents();
  eventPayloads = [];
  events.subscribe(null, (payload) => eventPayloads.push(payload));
  windowEvents = Object.assign(new EventTarget(), {
    navigator: { onLine: true, userAgent: 'Mozilla/5.0 (X11; Linux x86_64) QtWebEngine/6.4.2' },
  });
  running = null;
});
afterEach(() => {
  running?.stop();
  bridge.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function deps(overrides: Partial<StartDeps> = {}): StartDeps {
  return {
    settings: { relayUrl: '', stagingRelayUrl: 'wss://relay.example.test/ws', channel: 'dev', storageBucket: 'b', relayProofKey: '' },
    identity: {
      subscribe: (callback) => {
        identityCallback = callback;
        callback(user);
        return () => {};
      },
      getToken: async () => (user === null ? null : (tokens[user] ?? null)),
      signOut: async () => {},
    },
    createSocket: (url) => {
      const socket = new FakeSocket(url);
      sockets.push(socket);
      return socket;
    },
    invoke: async () => null,
    emitTo,
    listen: (event, handler) => listen(event, (record) => handler(record.payload)),
    window: windowEvents,
    storage: memoryStorage,
    random: () => 0,
    stamp: testStamp,
    resourceHub: hub,
    events,
    seams,
    ...overrides,
  };
}

async function online(account: string): Promise<FakeSocket> {
  const socket = sockets.at(-1)!;
  socket.open();
  await vi.advanceTimersByTimeAsync(0);
  expect(socket.sent[0]).toEqual({ type: 'client.authenticate', token: tokens[account] });
  const proved = socket.url.startsWith('ws:');
  const helloId = socket.sentOfType('device.hello')[0]!.id as string;
  const deviceId = socket.sentOfType('device.hello')[0]!.deviceId as string;
  socket.receive(
    serviceFrame('cloud.hello_ack', proved ? { relayProof: signRelayProof(relayKeys.privateKey, { helloId, deviceId, account }) } : {}),
  );
  if (proved) {
    // The signature check runs outside the fake clock.
    await vi.waitFor(() => expect(running?.socket.getState()).toBe('online'));
  }
  return socket;
}

async function start(overrides: Partial<StartDeps> = {}) {
  user = 'alice';
  running = await runDeviceSocket(deps(overrides));
  await vi.advanceTimersByTimeAsync(0);
  return online('alice');
}

const turnDone = (turnId: string) =>
  serviceFrame('event.push', {
    payload: { event: 'resource.state_changed.v1', content: { business_type: 'turn_status_update', args: { turn_id: turnId, status: 'completed' } } },
  });
const usageChanged = (revision: string) =>
  serviceFrame('event.push', {
    payload: {
      event: 'resource.state_changed.v1',
      content: { business_type: 'assistant_usage_update', args: { version: 1, revision, policyRevision: '1' } },
    },
  });

describe('starting', () => {
  it('uses the staging relay when the relay setting is empty, and says hello with the native folders', async () => {
    const socket = await start();
    expect(socket.url).toBe('wss://relay.example.test/ws');
    expect(socket.sentOfType('device.hello')[0]).toMatchObject({
      platform: 'linux',
      appVersion: '1.2.3',
      grantedRoots: ['/home/robin/Projects'],
      deviceId: expect.stringMatching(/^d_[0-9a-f]{32}$/),
    });
    expect(hub.setReleaseTarget).toHaveBeenCalledWith('linux', '1.2.3');
    expect(hub.recover).toHaveBeenCalled();
  });

  const keys: Record<string, string> = { 'the relay key': RELAY_PROOF_KEY, 'no key': '', 'a key that is none': 'bm90IGEga2V5' };
  it.each([
    ['prod', 'ws://relay.example.test/ws', 'the relay key', false],
    ['prod', 'ws://127.0.0.1:8080/ws', 'the relay key', false],
    ['prod', 'wss://relay.example.test/ws', 'no key', true],
    ['dev', 'wss://relay.example.test/ws', 'no key', true],
    ['dev', 'ws://127.0.0.1:8080/ws', 'the relay key', true],
    ['dev', 'ws://[::1]:8080/ws', 'the relay key', true],
    ['dev', 'ws://127.0.0.1:8080/ws', 'no key', false],
    ['dev', 'ws://127.0.0.1:8080/ws', 'a key that is none', false],
    ['dev', 'ws://relay.example.test/ws', 'the relay key', false],
    ['dev', 'ws://127.0.0.1.example.test/ws', 'the relay key', false],
    ['dev', 'http://127.0.0.1:8080/ws', 'the relay key', false],
    ['dev', '', 'the relay key', false],
  ])('a %s build with relay %j and %s starts: %s', async (channel, relayUrl, key, starts) => {
    user = 'alice';
    const relayProofKey = keys[key]!;
    running = await runDeviceSocket(deps({ settings: { relayUrl, stagingRelayUrl: '', channel, storageBucket: '', relayProofKey } }));
    await vi.advanceTimersByTimeAsync(0);
    expect(running !== null).toBe(starts);
    expect(sockets).toHaveLength(starts ? 1 : 0);
    expect(console.error).toHaveBeenCalledTimes(starts ? 0 : 1);
  });
});

describe('pushes', () => {
  it('reach the hub, the relays, the turn watcher, the stream relay and deviceEvents in the signed-in account', async () => {
    const socket = await start();
    const frame = turnDone('t1');
    socket.receive({ ...frame, origin_id: 'origin-1' });
    socket.receive(turnDone('t1'));
    expect(hub.receive).toHaveBeenCalledWith('alice', 'origin-1', frame.payload);
    expect(watcherPayloads).toHaveLength(2);
    expect(relayFrames).toHaveLength(2);
    expect(eventPayloads).toHaveLength(2);
    // The pet hears of each finished turn once.
    expect(emitTo.mock.calls.filter(([, event]) => event === 'assistant-chat-bubble://notification')).toEqual([
      ['pet', 'assistant-chat-bubble://notification', { accountUid: 'alice', turnId: 't1' }],
    ]);
  });

  it('of a previous account reach nobody while the identity holds another user, and the bubble memory resets', async () => {
    const socket = await start();
    socket.receive(turnDone('t1'));
    user = 'bob';
    identityCallback('bob');
    // The old connection is gone; a frame that still arrives on it is nobody's.
    socket.receive(turnDone('t2'));
    expect(relayFrames).toHaveLength(1);
    expect(eventPayloads).toHaveLength(1);
    expect(hub.setAccount).toHaveBeenLastCalledWith('bob');
    await vi.advanceTimersByTimeAsync(0);
    const next = await online('bob');
    next.receive(turnDone('t1'));
    expect(emitTo.mock.calls.filter(([, event]) => event === 'assistant-chat-bubble://notification').map(([, , payload]) => payload)).toEqual([
      { accountUid: 'alice', turnId: 't1' },
      { accountUid: 'bob', turnId: 't1' },
    ]);
    expect(relayFrames).toHaveLength(2);
  });
});

describe('the usage relay', () => {
  it('retries a failed emit after 1, 2 and 4 s, then gives up', async () => {
    await start();
    emitTo.mockClear();
    emitTo.mockRejectedValue(new Error('ask window missing'));
    sockets[0]!.receive(usageChanged('5'));
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(999);
    expect(emitTo).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(emitTo).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(2000);
    expect(emitTo).toHaveBeenCalledTimes(3);
    await vi.advanceTimersByTimeAsync(4000);
    expect(emitTo).toHaveBeenCalledTimes(4);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(emitTo).toHaveBeenCalledTimes(4);
    expect(emitTo).toHaveBeenLastCalledWith('ask', 'assistant-usage://changed', {
      version: 1,
      revision: '5',
      policyRevision: '1',
      accountId: 'alice',
    });
  });

  it('lets a newer emission replace one still retrying, and recovers on "cloud.usage_recovered"', async () => {
    await start();
    emitTo.mockClear();
    emitTo.mockRejectedValueOnce(new Error('not yet'));
    sockets[0]!.receive(usageChanged('5'));
    await vi.advanceTimersByTimeAsync(0);
    sockets[0]!.receive(serviceFrame('cloud.usage_recovered', { version: 1 }));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(emitTo.mock.calls.map(([target, event]) => `${target} ${event}`)).toEqual([
      'ask assistant-usage://changed',
      'ask assistant-usage://recovered',
    ]);
  });
});

describe('suspension', () => {
  it.each([
    ['the browser goes offline', () => windowEvents.dispatchEvent(new Event('offline')), () => windowEvents.dispatchEvent(new Event('online'))],
    ['the system sleeps', () => bridge.deliver('wellness://system-state-changed', 'sleeping'), () => bridge.deliver('wellness://system-state-changed', 'active')],
  ])('drops the socket while %s, and reconnects after', async (_name, suspend, resume) => {
    const socket = await start();
    suspend();
    await vi.advanceTimersByTimeAsync(0);
    expect(running!.socket.getState()).toBe('idle');
    expect(socket.readyState).toBe(3);
    expect(hub.setAvailable).toHaveBeenLastCalledWith(false);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(sockets).toHaveLength(1);
    resume();
    await vi.advanceTimersByTimeAsync(0);
    expect(hub.setAvailable).toHaveBeenLastCalledWith(true);
    expect(sockets).toHaveLength(2);
  });

  it('going offline does not suspend a relay on the loopback', async () => {
    await start({ settings: LOOPBACK_RELAY });
    windowEvents.dispatchEvent(new Event('offline'));
    await vi.advanceTimersByTimeAsync(0);
    expect(running!.socket.getState()).toBe('online');
  });

  it('a locked screen does not suspend', async () => {
    await start();
    bridge.deliver('wellness://system-state-changed', 'locked');
    await vi.advanceTimersByTimeAsync(0);
    expect(running!.socket.getState()).toBe('online');
  });
});

describe('a plain relay on the loopback', () => {
  it('is served once its hello carries the relay key\'s proof; a relay without it never is', async () => {
    const invoked = vi.fn(async () => ({ entries: [] }));
    const socket = await start({ settings: LOOPBACK_RELAY, invoke: invoked });
    socket.receive(serviceFrame('invocation.request', { invocationId: 'inv-1', capabilityId: 'fs.list', args: { path: '~' } }));
    await vi.waitFor(() => expect(socket.sentOfType('invocation.result')).toHaveLength(1));
    expect(invoked).toHaveBeenCalledWith('device_fs_list', expect.anything());

    running!.stop();
    invoked.mockClear();
    running = await runDeviceSocket(deps({ settings: LOOPBACK_RELAY, invoke: invoked }));
    await vi.advanceTimersByTimeAsync(0);
    const impostor = sockets.at(-1)!;
    impostor.open();
    await vi.advanceTimersByTimeAsync(0);
    // It holds the token, and even a proof made for another hello.
    impostor.receive(serviceFrame('cloud.hello_ack', { relayProof: signRelayProof(relayKeys.privateKey, { helloId: 'old', deviceId: 'd_x', account: 'alice' }) }));
    impostor.receive(serviceFrame('invocation.request', { invocationId: 'inv-2', capabilityId: 'fs.list', args: { path: '~' } }));
    await vi.waitFor(() => expect(impostor.closedWith).toEqual({ code: 4001, reason: 'Relay not verified' }));
    expect(invoked).not.toHaveBeenCalled();
    expect(impostor.sentOfType('invocation.ack')).toEqual([]);
  });
});

describe('uploads', () => {
  const upload = () =>
    serviceFrame('invocation.request', { invocationId: `up-${Math.random()}`, capabilityId: 'fs.upload', args: { path: 'a.txt' } });

  it('go to the storage of the account that asked, with its token', async () => {
    const invoked = vi.fn(async () => ({ url: 'u' }));
    const socket = await start({ invoke: invoked });
    socket.receive(upload());
    await vi.advanceTimersByTimeAsync(0);
    expect(invoked).toHaveBeenCalledWith('device_fs_upload', expect.objectContaining({ uid: 'alice', idToken: 'token-alice', bucket: 'b' }));
  });

  it('asked for by an account that is no longer signed in do not run under the new one', async () => {
    const invoked = vi.fn(async () => ({ url: 'u' }));
    const socket = await start({ invoke: invoked });
    socket.receive(upload());
    user = 'bob';
    identityCallback('bob');
    await vi.advanceTimersByTimeAsync(0);
    expect(invoked).not.toHaveBeenCalledWith('device_fs_upload', expect.anything());
    const next = await online('bob');
    expect(next.sentOfType('invocation.result')).toEqual([]);
  });
});

describe('stopping', () => {
  it('closes the socket and removes the listeners', async () => {
    const socket = await start();
    running!.stop();
    running = null;
    expect(socket.readyState).toBe(3);
    await bridge.settle();
    expect(bridge.listenerCount('wellness://system-state-changed')).toBe(0);
    windowEvents.dispatchEvent(new Event('online'));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(sockets).toHaveLength(1);
  });
});
