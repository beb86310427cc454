// The main window's one connection to the assistant's device relay: authentication, hello,
// heartbeats and the watchdog, reconnection with back-off, receipts and de-duplication, and
// the invocation exchange. What is done with pushes and state changes is the owner's (see
// startDeviceSocket.ts); what a capability call does is the dispatcher's. Nothing the relay sends
// is served (no capability call, no push) before its hello was acknowledged and, where the deps
// ask for it, the relay proved itself (relayProof.ts).
import {
  type AuthErrorCode,
  clientFrames,
  type Frame,
  type FrameStamp,
  type InboundFrame,
  inboundFrameSchema,
  type InvocationRequest,
  type InvocationResult,
  type PushFrame,
  rewriteResourceNotification,
  TURN_STREAM_EVENT,
} from './frames';
import { InvocationQueue } from './invocationQueue';
import { KeptResults } from './keptResults';
import type { RelayProofCheck } from './relayProof';
import { SeenIds } from './seenIds';
import type { DevicePlatform } from './settings';

export type SocketState = 'idle' | 'connecting' | 'reconnecting' | 'handshaking' | 'online' | 'closed';

export const HEARTBEAT_INTERVAL_MS = 30_000;
export const WATCHDOG_MS = 90_000;
export const NO_TOKEN_DELAY_MS = 5_000;
export const MAX_BACKOFF_MS = 30_000;
export const MAX_RETRY = 10;
export const JITTER_MS = 500;
// A relay that has not acknowledged the hello (with its proof where one is needed) by then is
// not the relay: the connection is dropped and tried again with the usual back-off.
export const HELLO_DEADLINE_MS = 30_000;
export const UNVERIFIED_CLOSE_CODE = 4001;
export const UNVERIFIED_CLOSE_REASON = 'Relay not verified';
// The largest frame read: an 8 MiB file written through fs.write, escaped, with room to spare.
// A larger one is dropped unread, so that parsing it cannot hold every window's timers.
export const MAX_FRAME_CHARS = 12 * 1024 * 1024;
const OPEN = 1;
const CONNECTING = 0;

// What the socket uses of a browser WebSocket.
export interface SocketLike {
  readonly readyState: number;
  send(data: string): void;
  close(code?: number, reason?: string): void;
  onopen: ((event: unknown) => void) | null;
  onclose: ((event: { code: number; reason: string }) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
}

export interface DeviceSocketDeps {
  url: string;
  capabilityNames: readonly [string, ...string[]];
  createSocket(url: string): SocketLike;
  getToken(forceRefresh: boolean): Promise<string | null>;
  // The identity's current user when the token was fetched: the socket's account.
  currentUser(): string | null;
  deviceId: string;
  platform: DevicePlatform;
  appVersion: string;
  grantedRoots(): Promise<string[]>;
  // Runs one capability call for `account`, the account whose connection asked, within
  // `budgetMs` (what is left of its time limit); may throw.
  dispatch(
    request: InvocationRequest,
    account: string | null,
    budgetMs: number,
  ): Promise<InvocationResult>;
  // Given for a relay reached without TLS: its hello acknowledgement must carry a valid proof.
  checkRelayProof?: RelayProofCheck;
  signOut(): Promise<void>;
  storage(): Storage;
  random(): number;
  stamp: FrameStamp;
  onStateChange?(state: SocketState, capabilities: readonly string[]): void;
  onAuthError?(code: AuthErrorCode): void;
  onPush?(frame: PushFrame): void;
  onUsageRecovered?(): void;
}

export class DeviceSocket {
  private state: SocketState = 'idle';
  private retry = 0;
  private capabilities: string[] = [];
  private forceRefresh = false;
  private generation = 0;
  private suspended = false;
  private inChat: 0 | 1 = 0;
  private readonly pendingInvocations = new Set<string>();
  private readonly seenIds: SeenIds;
  private readonly kept: KeptResults;
  private readonly invocations: InvocationQueue;
  private socket: SocketLike | null = null;
  private account: string | null = null;
  // The current connection's hello, and whether the relay answered it as the real relay.
  private helloId: string | null = null;
  private trusted = false;
  // Frames that arrived while the relay's proof was being checked, handled once it passed.
  private held: string[] | null = null;
  private helloTimer: ReturnType<typeof setTimeout> | null = null;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private heartbeatTimer: ReturnType<typeof setInterval> | null = null;
  private watchdogTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly parseFrame: ReturnType<typeof inboundFrameSchema>;

  constructor(private readonly deps: DeviceSocketDeps) {
    this.seenIds = new SeenIds(deps.storage, deps.stamp.now);
    this.kept = new KeptResults(deps.stamp.now);
    this.invocations = new InvocationQueue(deps.stamp.now);
    this.parseFrame = inboundFrameSchema(deps.capabilityNames);
  }

  getState(): SocketState {
    return this.state;
  }

  getCapabilities(): readonly string[] {
    return this.capabilities;
  }

  // The account whose token opened the current connection.
  getAccount(): string | null {
    return this.account;
  }

  pendingInvocationIds(): ReadonlySet<string> {
    return this.pendingInvocations;
  }

  connect(): void {
    if (this.state === 'closed' || this.suspended) {
      return;
    }
    this.generation += 1;
    const generation = this.generation;
    this.cancelReconnect();
    this.dropSocket();
    this.capabilities = [];
    this.setState(this.retry === 0 ? 'connecting' : 'reconnecting');
    void this.openWithToken(generation);
  }

  close(): void {
    this.generation += 1;
    this.cancelReconnect();
    this.dropSocket();
    this.capabilities = [];
    this.setState('closed');
  }

  reloadIdentity(): void {
    this.retry = 0;
    this.connect();
  }

  setSuspended(suspended: boolean): void {
    if (suspended === this.suspended || this.state === 'closed') {
      this.suspended = suspended;
      return;
    }
    this.suspended = suspended;
    if (suspended) {
      this.generation += 1;
      this.cancelReconnect();
      this.dropSocket();
      this.capabilities = [];
      this.setState('idle');
    } else {
      this.connect();
    }
  }

  refreshCredentials(): void {
    this.forceRefresh = true;
    this.socket?.close(1000, 'Refresh credentials');
  }

  sendAssistant(frame: Frame): void {
    if (this.state !== 'online') {
      throw new Error('Device socket unavailable');
    }
    this.send(clientFrames.assistant(this.deps.stamp, frame));
  }

  setInChat(inChat: boolean): void {
    this.inChat = inChat ? 1 : 0;
    this.send(clientFrames.status(this.inChat));
  }

  private async openWithToken(generation: number): Promise<void> {
    let token: string | null = null;
    const force = this.forceRefresh;
    this.forceRefresh = false;
    try {
      token = await this.deps.getToken(force);
    } catch (error) {
      // The error text may carry request details but never the token itself.
      console.warn('[device-socket] getIdToken failed', error);
    }
    if (this.state === 'closed' || generation !== this.generation) {
      return;
    }
    if (!token) {
      this.account = null;
      this.scheduleReconnect(true);
      return;
    }
    this.account = this.deps.currentUser();
    let socket: SocketLike;
    try {
      socket = this.deps.createSocket(this.deps.url);
    } catch (error) {
      console.warn('[device-socket] socket construct failed', error);
      this.scheduleReconnect(false);
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      if (this.socket === socket) {
        void this.onOpen(socket, token, generation);
      }
    };
    socket.onclose = (event) => {
      if (this.socket === socket) {
        this.onClose(event);
      }
    };
    socket.onmessage = (event) => {
      if (this.socket === socket && typeof event.data === 'string') {
        this.onText(event.data);
      }
    };
    socket.onerror = () => {};
  }

  private async onOpen(socket: SocketLike, token: string, generation: number): Promise<void> {
    this.setState('handshaking');
    this.armHelloDeadline(socket);
    this.send(clientFrames.authenticate(token));
    const grantedRoots = await this.deps.grantedRoots();
    if (this.socket !== socket || generation !== this.generation) {
      return;
    }
    const hello = clientFrames.hello(this.deps.stamp, {
      deviceId: this.deps.deviceId,
      platform: this.deps.platform,
      appVersion: this.deps.appVersion,
      grantedRoots,
    });
    this.helloId = hello.id as string;
    this.send(hello);
    if (this.inChat === 1) {
      this.send(clientFrames.status(1));
    }
    this.startHeartbeats();
  }

  private onClose(event: { code: number; reason: string }): void {
    console.info(`[device-socket] socket closed code=${event.code} reason=${event.reason}`);
    this.dropSocket();
    this.capabilities = [];
    if (this.state !== 'closed' && !this.suspended) {
      this.scheduleReconnect(false);
    }
  }

  private scheduleReconnect(noToken: boolean): void {
    if (this.state === 'closed' || this.suspended || this.reconnectTimer !== null) {
      return;
    }
    const base = noToken ? NO_TOKEN_DELAY_MS : Math.min(MAX_BACKOFF_MS, 1000 * 2 ** this.retry);
    const delay = base + Math.floor(this.deps.random() * JITTER_MS);
    this.retry = Math.min(this.retry + 1, MAX_RETRY);
    this.setState('reconnecting');
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      this.connect();
    }, delay);
  }

  private cancelReconnect(): void {
    if (this.reconnectTimer !== null) {
      clearTimeout(this.reconnectTimer);
      this.reconnectTimer = null;
    }
  }

  private startHeartbeats(): void {
    this.stopHeartbeats();
    const beat = () => this.send(clientFrames.heartbeat(this.deps.stamp, this.deps.deviceId));
    beat();
    this.heartbeatTimer = setInterval(beat, HEARTBEAT_INTERVAL_MS);
    this.armWatchdog();
  }

  private stopHeartbeats(): void {
    if (this.heartbeatTimer !== null) {
      clearInterval(this.heartbeatTimer);
      this.heartbeatTimer = null;
    }
    if (this.watchdogTimer !== null) {
      clearTimeout(this.watchdogTimer);
      this.watchdogTimer = null;
    }
  }

  private armWatchdog(): void {
    if (this.watchdogTimer !== null) {
      clearTimeout(this.watchdogTimer);
    }
    this.watchdogTimer = setTimeout(() => {
      this.watchdogTimer = null;
      console.warn('[device-socket] heartbeat timeout, forcing reconnect');
      this.socket?.close(4000, 'heartbeat timeout');
    }, WATCHDOG_MS);
  }

  private armHelloDeadline(socket: SocketLike): void {
    this.clearHelloDeadline();
    this.helloTimer = setTimeout(() => {
      this.helloTimer = null;
      if (this.socket === socket && !this.trusted) {
        this.refuseRelay(socket, 'no hello acknowledgement');
      }
    }, HELLO_DEADLINE_MS);
  }

  private clearHelloDeadline(): void {
    if (this.helloTimer !== null) {
      clearTimeout(this.helloTimer);
      this.helloTimer = null;
    }
  }

  private refuseRelay(socket: SocketLike, why: string): void {
    console.warn(`[device-socket] the relay did not prove itself (${why}); disconnecting`);
    this.held = null;
    socket.close(UNVERIFIED_CLOSE_CODE, UNVERIFIED_CLOSE_REASON);
  }

  // Detaches the handlers first, so the old socket's close reaches nobody.
  private dropSocket(): void {
    this.stopHeartbeats();
    this.clearHelloDeadline();
    this.helloId = null;
    this.trusted = false;
    this.held = null;
    const socket = this.socket;
    this.socket = null;
    if (socket === null) {
      return;
    }
    socket.onopen = null;
    socket.onclose = null;
    socket.onmessage = null;
    socket.onerror = null;
    try {
      socket.close();
    } catch {
      // Already closed.
    }
  }

  private setState(state: SocketState): void {
    if (state === this.state) {
      return;
    }
    this.state = state;
    console.info(`[device-socket] ${state}`);
    this.deps.onStateChange?.(state, this.capabilities);
  }

  // False when the frame could not be sent.
  private send(frame: Frame): boolean {
    const socket = this.socket;
    if (socket === null || socket.readyState !== OPEN) {
      this.connectUnlessUnderWay();
      return false;
    }
    try {
      socket.send(JSON.stringify(frame));
      return true;
    } catch (error) {
      console.warn('[device-socket] send failed', error);
      return false;
    }
  }

  // Something waits to be sent and no socket is open: connect now, unless one is on its way.
  private connectUnlessUnderWay(): void {
    const opening = this.socket !== null && this.socket.readyState === CONNECTING;
    if (!opening && this.state !== 'connecting' && this.state !== 'handshaking') {
      this.connect();
    }
  }

  private onText(text: string): void {
    if (text.length > MAX_FRAME_CHARS) {
      console.warn(`[device-socket] frame of ${text.length} characters dropped unread`);
      return;
    }
    if (this.held !== null) {
      this.held.push(text);
      return;
    }
    let raw: unknown;
    try {
      raw = JSON.parse(text);
    } catch {
      console.warn('[device-socket] non-JSON frame dropped');
      return;
    }
    let frame: InboundFrame | null = rewriteResourceNotification(raw);
    if (frame === null) {
      const read = this.parseFrame.safeParse(raw);
      if (read.success) {
        frame = read.data;
      } else {
        const type = (raw as { type?: unknown } | null)?.type;
        if (typeof type === 'string') {
          console.warn(`[device-socket] unknown frame type "${type}" ignored`);
          this.armWatchdog();
          if (type === 'cloud.test') {
            this.send(clientFrames.test(this.deps.stamp, (raw as { id?: unknown }).id));
          }
        } else {
          console.warn('[device-socket] unknown frame dropped');
        }
        return;
      }
    }
    this.armWatchdog();
    if ((frame.type === 'invocation.request' || frame.type === 'event.push') && !this.trusted) {
      // Not even a receipt: the real relay sends it again once it has been answered.
      console.warn(`[device-socket] ${frame.type} ${frame.id} before the relay proved itself ignored`);
      return;
    }
    if (frame.type === 'invocation.request' || frame.type === 'event.push') {
      const turnStream = frame.type === 'event.push' && frame.payload.event === TURN_STREAM_EVENT;
      if (!turnStream) {
        this.send(
          clientFrames.received(this.deps.stamp, {
            id: frame.id,
            type: frame.type === 'event.push' ? frame.payload.event : frame.type,
            timestamp: frame.timestamp,
          }),
        );
        if (this.seenIds.has(frame.id)) {
          console.info(`[device-socket] duplicate frame ${frame.id} (${frame.type}) ignored`);
          if (frame.type === 'invocation.request') {
            this.resendKept(frame.invocationId);
          }
          return;
        }
        this.seenIds.record(frame.id);
      }
    }
    this.handle(frame);
  }

  private handle(frame: InboundFrame): void {
    switch (frame.type) {
      case 'cloud.hello_ack':
        this.onHelloAck(frame);
        return;
      case 'cloud.heartbeat_ack':
        if (this.state !== 'online' && this.trusted) {
          this.goOnline();
        }
        return;
      case 'cloud.auth_error':
        this.onAuthError(frame.code);
        return;
      case 'cloud.result_ack':
        this.pendingInvocations.delete(frame.invocationId);
        this.kept.acknowledge(frame.invocationId);
        return;
      case 'cloud.usage_recovered':
        this.deps.onUsageRecovered?.();
        return;
      case 'cloud.conversation_recovered':
      case 'cloud.devices_updated':
        return;
      case 'invocation.request':
        void this.invoke(frame);
        return;
      case 'event.push':
        this.deps.onPush?.(frame);
        return;
    }
  }

  private onHelloAck(frame: Extract<InboundFrame, { type: 'cloud.hello_ack' }>): void {
    const socket = this.socket;
    const check = this.deps.checkRelayProof;
    if (socket === null || this.helloId === null) {
      return; // no hello of ours to answer yet
    }
    if (check === undefined) {
      this.trust(frame.capabilities ?? []);
      return;
    }
    if (this.trusted) {
      return; // proved already on this connection
    }
    const context = { helloId: this.helloId, deviceId: this.deps.deviceId, account: this.account ?? '' };
    this.held = [];
    void check(frame.relayProof, context).then((proved) => {
      if (this.socket !== socket) {
        return;
      }
      if (!proved || this.account === null) {
        this.refuseRelay(socket, frame.relayProof === undefined ? 'no proof' : 'wrong proof');
        return;
      }
      const held = this.held ?? [];
      this.held = null;
      this.trust(frame.capabilities ?? []);
      for (const text of held) {
        if (this.socket !== socket) {
          return;
        }
        this.onText(text);
      }
    });
  }

  private trust(capabilities: string[]): void {
    this.clearHelloDeadline();
    this.trusted = true;
    this.capabilities = capabilities;
    this.goOnline();
  }

  private goOnline(): void {
    this.retry = 0;
    const wasOnline = this.state === 'online';
    this.state = 'online';
    if (!wasOnline) {
      console.info('[device-socket] online');
    }
    // The capabilities may have changed even when the state did not.
    this.deps.onStateChange?.('online', this.capabilities);
    for (const [invocationId, result] of this.kept.unsentOn(this.generation, this.account)) {
      this.sendResult(invocationId, result);
    }
  }

  private onAuthError(code: AuthErrorCode): void {
    this.deps.onAuthError?.(code);
    // A relay that must prove itself and has not cannot sign the user out on its own word.
    const unproved = this.deps.checkRelayProof !== undefined && !this.trusted;
    if (code === 'token-revoked' && !unproved) {
      this.deps.signOut().catch((error: unknown) => {
        console.warn('[device-socket] sign-out failed', error);
      });
    }
    if (code === 'token-expired') {
      this.forceRefresh = true;
    }
    this.socket?.close(1000, 'Authentication ended');
  }

  private async invoke(request: InvocationRequest): Promise<void> {
    const { invocationId, timeoutMs } = request;
    // The result belongs to the account that asked, whoever holds the connection by then.
    const account = this.account;
    this.pendingInvocations.add(invocationId);
    this.send(clientFrames.invocationAck(this.deps.stamp, invocationId));
    const result = await this.invocations.submit(timeoutMs, (budgetMs) =>
      this.deps.dispatch(request, account, budgetMs),
    );
    if (this.state === 'closed') {
      return;
    }
    this.kept.keep(invocationId, result, account);
    if (this.account !== account) {
      return; // kept for that account's next connection
    }
    if (this.trusted) {
      this.sendResult(invocationId, result);
    } else if (this.socket === null || this.socket.readyState !== OPEN) {
      this.connectUnlessUnderWay(); // sent once the relay proved itself again
    }
  }

  private resendKept(invocationId: string): void {
    const result = this.kept.get(invocationId, this.account);
    if (result !== undefined) {
      this.sendResult(invocationId, result);
    }
  }

  private sendResult(invocationId: string, result: InvocationResult): void {
    if (this.send(clientFrames.invocationResult(this.deps.stamp, invocationId, result))) {
      this.kept.markSent(invocationId, this.generation);
    }
  }
}
