// A DeviceSocket wired to fakes: sockets, a token source, storage and a dispatcher.
import { vi } from 'vitest';

import { CAPABILITY_NAMES } from '../capabilityTable';
import { DeviceSocket, type DeviceSocketDeps } from '../deviceSocket';
import type { InvocationRequest, InvocationResult } from '../frames';
import { FakeSocket, memoryStorage, testStamp } from './fakeSocket';

export interface SocketHarness {
  readonly socket: DeviceSocket;
  readonly sockets: FakeSocket[];
  latest(): FakeSocket;
  readonly deps: DeviceSocketDeps;
  token: string | null;
  user: string | null;
  readonly tokenRequests: boolean[];
  readonly dispatch: ReturnType<
    typeof vi.fn<
      (
        request: InvocationRequest,
        account: string | null,
        budgetMs: number,
      ) => Promise<InvocationResult>
    >
  >;
  readonly signOut: ReturnType<typeof vi.fn<() => Promise<void>>>;
  readonly storage: Storage;
  random: number;
  // Opens the latest socket and lets the opening sequence run.
  openLatest(): Promise<FakeSocket>;
  // Connects, opens and answers the hello: the socket is online.
  goOnline(): Promise<FakeSocket>;
}

// `storage` is shared to stand for the same page after a restart.
export function createSocketHarness(storage: Storage = memoryStorage()): SocketHarness {
  const sockets: FakeSocket[] = [];
  const harness = {
    sockets,
    token: 'token-1' as string | null,
    user: 'user-1' as string | null,
    tokenRequests: [] as boolean[],
    random: 0,
    storage,
    dispatch: vi.fn(
      async (): Promise<InvocationResult> => ({ success: true, data: { answered: true } }),
    ),
    signOut: vi.fn(async () => {}),
  } as unknown as SocketHarness & { socket: DeviceSocket; deps: DeviceSocketDeps };
  const deps: DeviceSocketDeps = {
    url: 'ws://relay.test/ws',
    capabilityNames: CAPABILITY_NAMES,
    createSocket: (url) => {
      const socket = new FakeSocket(url);
      sockets.push(socket);
      return socket;
    },
    getToken: async (force) => {
      harness.tokenRequests.push(force);
      return harness.token;
    },
    currentUser: () => harness.user,
    deviceId: 'd_0123456789abcdef0123456789abcdef',
    platform: 'linux',
    appVersion: '1.2.3',
    grantedRoots: async () => ['/home/robin/Projects'],
    dispatch: (request, account, budgetMs) => harness.dispatch(request, account, budgetMs),
    signOut: () => harness.signOut(),
    storage: () => storage,
    random: () => harness.random,
    stamp: testStamp,
  };
  harness.deps = deps;
  harness.socket = new DeviceSocket(deps);
  harness.latest = () => {
    const last = sockets.at(-1);
    if (last === undefined) {
      throw new Error('no socket was created');
    }
    return last;
  };
  harness.openLatest = async () => {
    const socket = harness.latest();
    socket.open();
    await vi.advanceTimersByTimeAsync(0);
    return socket;
  };
  harness.goOnline = async () => {
    harness.socket.connect();
    await vi.advanceTimersByTimeAsync(0);
    const socket = await harness.openLatest();
    socket.receive({
      type: 'cloud.hello_ack',
      id: 'hello-ack',
      timestamp: new Date().toISOString(),
      capabilities: ['fs.list'],
    });
    return socket;
  };
  return harness;
}
