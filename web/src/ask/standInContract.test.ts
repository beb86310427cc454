// @vitest-environment jsdom
/// <reference types="node" />
// Runs every script of the local back end's stand-in assistant through this interface's own
// client, stream and schemas, so the two ends cannot drift apart.
import { type ChildProcess, spawn } from 'node:child_process';
import { resolve } from 'node:path';

import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';

import { CAPABILITY_NAMES } from '../device-socket/capabilityTable';
import { inboundFrameSchema } from '../device-socket/frames';
import type { TokenSource } from '../frame/api';
import { AssistantApiError, createAssistantClient, fetchAssistantFile, createAssistantFileShareLink } from './api';
import type { BridgeEventType, BridgeListener, StreamTransport } from './stream/askStreamBridge';
import { streamPushSchema, type SubscribeKind, type TurnEvent } from './stream/messages';
import { subscribeTurnStream } from './stream/subscribeTurnStream';

// The local back end runs as its own process, as the application meets it.
const SERVER = resolve(process.cwd(), '../backend/server.mjs');
const TOKEN_SECRET = 'contract-secret';

interface RelayClient {
  socket: WebSocket;
  send(frame: object): void;
}

let server: { url: string; process: ChildProcess };
let device: RelayClient;
let tokens: TokenSource;
const frameProblems: string[] = [];
const inbound = inboundFrameSchema(CAPABILITY_NAMES);

// The stream over the device relay's socket, checking every frame with the socket's schema.
class RelayTransport implements StreamTransport {
  readyState = 1;
  readonly id = crypto.randomUUID();
  private readonly listeners = new Map<BridgeEventType, Set<BridgeListener>>();
  private readonly onFrame = ({ data }: MessageEvent) => {
    const frame: unknown = JSON.parse(String(data));
    const checked = inbound.safeParse(frame);
    if (!checked.success) {
      frameProblems.push(`${String(data).slice(0, 200)}: ${checked.error.message}`);
      return;
    }
    if (checked.data.type !== 'event.push' || (checked.data.payload as { subscriptionId?: string }).subscriptionId !== this.id) {
      return;
    }
    const push = streamPushSchema.safeParse(checked.data.payload);
    if (!push.success) {
      frameProblems.push(`${String(data).slice(0, 200)}: ${push.error.message}`);
    }
    for (const listener of this.listeners.get('message') ?? []) {
      listener({ data: JSON.stringify((checked.data.payload as unknown as { data: unknown }).data) });
    }
  };

  constructor(private readonly kind: SubscribeKind) {
    device.socket.addEventListener('message', this.onFrame);
  }

  addEventListener(type: BridgeEventType, listener: BridgeListener): void {
    this.listeners.set(type, (this.listeners.get(type) ?? new Set()).add(listener));
  }

  removeEventListener(type: BridgeEventType, listener: BridgeListener): void {
    this.listeners.get(type)?.delete(listener);
  }

  send(text: string): void {
    const data = JSON.parse(text) as { type: string };
    // The relay lowers the kind as the main window would; here the test picks it.
    const sent = data.type.startsWith('subscribe') ? { ...data, type: this.kind } : data;
    device.send({ type: 'client.assistant', id: crypto.randomUUID(), timestamp: new Date().toISOString(), subscriptionId: this.id, data: sent });
  }

  close(): void {
    this.readyState = 3;
    device.socket.removeEventListener('message', this.onFrame);
    this.send(JSON.stringify({ type: 'unsubscribe' }));
  }
}

async function startBackend(): Promise<typeof server> {
  const child = spawn(process.execPath, [SERVER, '--port', '0', '--test', '--token-secret', TOKEN_SECRET, '--assistant-pace-ms', '1'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const url = await new Promise<string>((resolveUrl, reject) => {
    let output = '';
    child.stdout?.on('data', (chunk: Buffer) => {
      output += chunk.toString();
      const listening = /backend listening on (\S+)/.exec(output);
      if (listening) {
        resolveUrl(listening[1]);
      }
    });
    child.once('exit', (code: number | null) => reject(new Error(`the back end exited (${code}): ${output}`)));
  });
  return { url, process: child };
}

async function control(path: string, body: object): Promise<unknown> {
  const answer = await fetch(`${server.url}/__test${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  return answer.json();
}

// A device signed in on the relay, as the main window's socket is.
async function signedInDevice(token: string): Promise<RelayClient> {
  const socket = new WebSocket(`${server.url.replace('http://', 'ws://')}/ws`);
  await new Promise((opened) => socket.addEventListener('open', opened, { once: true }));
  const send = (frame: object) => socket.send(JSON.stringify(frame));
  const acknowledged = new Promise((done) =>
    socket.addEventListener('message', ({ data }) => {
      if ((JSON.parse(String(data)) as { type: string }).type === 'cloud.hello_ack') {
        done(undefined);
      }
    }),
  );
  send({ type: 'client.authenticate', token });
  send({ type: 'device.hello', id: crypto.randomUUID(), timestamp: new Date().toISOString(), deviceId: 'd_contract', protocol: 'canonical-v1', platform: 'linux', appVersion: '1.0.0', grantedRoots: [], usageNotifications: true });
  await acknowledged;
  return { socket, send };
}

beforeAll(async () => {
  server = await startBackend();
  vi.stubEnv('VITE_API_BASE_URL', server.url);
  vi.stubEnv('VITE_BUILD_CHANNEL', 'dev');
  const { token } = (await control('/tokens', { uid: 'contractUser1' })) as { token: string };
  tokens = { getIdToken: async () => token };
  device = await signedInDevice(token);
});

afterAll(() => {
  device?.socket.close();
  server?.process.kill();
  vi.unstubAllEnvs();
});

const client = () => createAssistantClient({ tokens, headers: async () => ({ Accept: 'application/json' }) });
const context = { timeZone: 'Europe/Madrid', location: { status: 'not_requested' } };

// Submits a message and follows its turn to the end, answering what it asks; the events seen.
async function run(message: string, kind: SubscribeKind, answers: { search?: 'approve' | 'decline'; stopAfter?: number } = {}) {
  const api = client();
  const turn = await api.submitTurn({ operationId: crypto.randomUUID(), conversationId: null, message, timeZone: 'Europe/Madrid', clientContext: context });
  const events: TurnEvent[] = [];
  let cursor: string | undefined;
  for (let subscriptions = 0; subscriptions < 3; subscriptions += 1) {
    const { terminal } = await subscribeTurnStream({
      turnId: turn.id,
      previews: true,
      ...(cursor === undefined ? {} : { after: cursor }),
      createTransport: () => new RelayTransport(kind),
      onCursor: (next) => {
        cursor = next;
      },
      onEvent: async (event) => {
        events.push(event);
        if (event.type === 'turn.location_required') {
          await api.respondToLocationRequest({ turnId: turn.id, location: { latitude: 35.69, longitude: 139.69, accuracy: 1500 } });
        }
        if (answers.stopAfter !== undefined && events.length === answers.stopAfter) {
          expect((await api.stopTurn({ turnId: turn.id })).result).toBe('stopped');
        }
      },
    });
    if (terminal) {
      return { turn, events };
    }
    await api.decideSearchConfirmation({ turnId: turn.id, decision: answers.search ?? 'approve' });
  }
  throw new Error(`${message}: no terminal event`);
}

describe("the stand-in assistant against the interface's schemas", () => {
  it.each([
    ['Hello there', 'subscribe.tools', 'turn.final'],
    ['Hello there', 'subscribe.timeline', 'turn.final'],
    ['Hello there', 'subscribe.preview', 'turn.final'],
    ['/help', 'subscribe', 'turn.final'],
    ['/markdown', 'subscribe.tools', 'turn.final'],
    ['/fail context_capacity_exceeded', 'subscribe.tools', 'turn.failed'],
    ['/location', 'subscribe.tools', 'turn.final'],
  ] as const)('%s over %s ends in %s', async (message, kind, last) => {
    const { events } = await run(message, kind);
    expect(events.at(-1)?.type).toBe(last);
    const previews = events.filter((event) => event.type === 'turn.preview');
    expect(previews.length > 0).toBe(message === 'Hello there');
    expect(frameProblems).toEqual([]);
  });

  it('a search confirmation: approval gives the direct result, decline an ordinary answer', async () => {
    expect((await run('/search tides', 'subscribe.tools', { search: 'approve' })).events.at(-1)?.type).toBe('turn.direct_result');
    expect((await run('/search tides', 'subscribe.tools', { search: 'decline' })).events.at(-1)?.type).toBe('turn.final');
    expect(frameProblems).toEqual([]);
  });

  it('"/slow" stopped early ends "turn.stopped"', async () => {
    const { turn, events } = await run('/slow', 'subscribe', { stopAfter: 5 });
    expect(events.at(-1)?.type).toBe('turn.stopped');
    expect((await client().stopTurn({ turnId: turn.id })).result).toBe('already_terminal');
  });

  it('every read of the API passes its closed schema', async () => {
    const api = client();
    const { turn } = await run('/file', 'subscribe');
    const window = await api.getTurnWindow({ turnId: turn.id });
    const content = String(window.events?.at(-1)?.content);
    const path = /\((\/api\/assistant\/v2\/files\/[^)]+)\)/.exec(content)?.[1] ?? '';
    const file = await fetchAssistantFile(path, { tokens, headers: async () => ({}), account: () => 'contractUser1' });
    expect(new TextDecoder().decode(file.bytes)).toContain('Notes for: /file');
    expect((await createAssistantFileShareLink(path, tokens)).url).toMatch(/^http:\/\/127\.0\.0\.1:/);

    const report = await run('/report', 'subscribe');
    const reportWindow = await api.getTurnWindow({ turnId: report.turn.id });
    expect(reportWindow.events?.at(-1)?.content).toMatch(/\/download\?sha256=/);

    const remind = await run('/remind stretch', 'subscribe');
    const proposal = remind.events.at(-1) as Extract<TurnEvent, { type: 'turn.final' }>;
    const operationId = String(proposal.payload.event.operationId);
    expect((await api.getActionOperation({ operationId })).status).toBe('pending');
    expect((await api.decideAction({ operationId, decision: { decision: 'confirm' } })).status).toBe('applied');

    expect((await api.getTurnByOperation({ operationId: turn.operationId }))?.id).toBe(turn.id);
    expect(await api.getTurnByOperation({ operationId: crypto.randomUUID() })).toBeNull();
    expect((await api.getTurnDiagnostics({ turnId: turn.id })).turnId).toBe(turn.id);
    expect((await api.getTurnProgress({ turnId: turn.id })).length).toBeGreaterThan(0);
    const latest = await api.getLatestConversation({ limit: 2 });
    expect(latest.timeline?.items).toHaveLength(2);
    const older = await api.getTimeline({ conversationId: String(latest.conversation?.id), cursor: String(latest.timeline?.nextCursor) });
    expect(older.items.length).toBeGreaterThan(0);
    expect((await api.getUsage(undefined)).usage.state).toBe('available');
    expect((await api.getAskRegionAvailability(undefined)).regionAllowed).toBe(true);
    expect((await api.getSearchSettings(undefined)).dataRecipient?.noticeVersion).toBe(1);
    expect((await api.acknowledgeDataRecipient({ noticeVersion: 1, accepted: true })).dataRecipient).toBeNull();
    expect((await api.addTurnLike({ turnId: turn.id })).turnsId).toBe(turn.id);
    expect((await api.addTurnFeedback({ turnId: turn.id, type: 'Wrong', content: 'nope' })).type).toBe('Wrong');
  });

  it.each([
    ['/limit', 'ASK_DAILY_LIMIT_EXCEEDED', { dailyLimit: 20 }],
    ['/usage', 'AGENT_WEEKLY_LIMIT_EXCEEDED', { usage: expect.objectContaining({ state: 'exhausted' }) }],
  ])('%s is refused with %s', async (message, code, fields) => {
    const error = await client()
      .submitTurn({ operationId: crypto.randomUUID(), conversationId: null, message, timeZone: 'Europe/Madrid', clientContext: context })
      .catch((caught: unknown) => caught);
    expect(error).toBeInstanceOf(AssistantApiError);
    expect(error).toMatchObject({ status: 429, code, ...fields });
  });
});
