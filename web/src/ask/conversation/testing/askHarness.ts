// A scripted assistant for the conversation client's tests: records, stream scripts and a
// conversation wired to in-memory storage and a fake page database.
import { IDBFactory } from 'fake-indexeddb';
import { expect, vi } from 'vitest';

import { memoryArea } from '../../../frame/diagnostics/testing/memoryArea';
import type { AssistantClient, AssistantTurn, TimelinePage } from '../../api';
import type { StreamTurnArgs, StreamTurnResult } from '../../api/streamTurn';
import type { TurnEvent } from '../../stream/messages';
import { AskConversation, type ConversationDeps } from '../askConversation';
import { ConversationCache } from '../conversationCache';

export const CONV = '22222222-2222-4222-8222-222222222222';
export const TURN = '33333333-3333-4333-8333-333333333333';
export const AT = '2026-12-17T10:00:00Z';

export function turnRecord(status: AssistantTurn['status'], operationId: string): AssistantTurn {
  return { id: TURN, conversationId: CONV, operationId, status, attempt: 1, safeErrorCode: null, createdAt: AT, completedAt: null };
}

export function streamEvent(type: string, sequence: number, payload: Record<string, unknown> = {}): TurnEvent {
  return { turnId: TURN, attempt: 1, sequence, timestamp: AT, type, payload } as TurnEvent;
}

export const finalEvent = (content: string) =>
  streamEvent('turn.final', 9, { event: { kind: 'ordinary', eventId: 'answer-1', turnId: TURN, author: 'assistant', content, createdAt: AT } });

// A stream that sends its events, then stays open until the loop aborts it.
export function scripted(events: TurnEvent[]) {
  return async (args: StreamTurnArgs): Promise<StreamTurnResult> => {
    for (const event of events) {
      await args.onEvent(event);
    }
    return new Promise((_, reject) => args.signal?.addEventListener('abort', () => reject(args.signal?.reason)));
  };
}

export function harness(options: { indexedDB?: IDBFactory; sleep?: (ms: number) => Promise<void> } = {}) {
  const streams: ((args: StreamTurnArgs) => Promise<StreamTurnResult>)[] = [];
  const client = {
    getUsage: vi.fn(async () => ({ usage: { version: 1, state: 'available', legacyDailyLimitActive: false }, serverTime: null })),
    getAskRegionAvailability: vi.fn(async () => ({ regionAllowed: true, reason: 'ok' })),
    getLatestConversation: vi.fn(async () => ({ conversation: null, timeline: null })),
    submitTurn: vi.fn(async (args: { operationId: string }) => turnRecord('queued', args.operationId)),
    getTurn: vi.fn(async () => turnRecord('responding', 'op')),
    getTurnWindow: vi.fn(async () => ({ turn: turnRecord('completed', 'op'), events: [] })),
    getTurnProgress: vi.fn(async () => []),
    getTurnByOperation: vi.fn(async (): Promise<AssistantTurn | null> => null),
    getTimeline: vi.fn(async (_args: { conversationId: string; cursor?: string }): Promise<TimelinePage> => ({ items: [], activeTurn: null, activeTurnCursor: null, nextCursor: null })),
    stopTurn: vi.fn(async () => ({ result: 'stopped', turn: turnRecord('cancelled', 'op') })),
    decideSearchConfirmation: vi.fn(async () => turnRecord('responding', 'op')),
    respondToLocationRequest: vi.fn(async () => ({ accepted: true })),
    addTurnLike: vi.fn(async () => ({})),
    addTurnFeedback: vi.fn(async () => ({})),
    decideAction: vi.fn(async () => ({ id: 'op', status: 'applied', resultEventId: null, replacementOperationId: null })),
    streamTurn: vi.fn((args: StreamTurnArgs) => (streams.shift() ?? scripted([]))(args)),
  };
  const local = memoryArea();
  const session = memoryArea();
  const deps: ConversationDeps = {
    client: client as unknown as AssistantClient,
    invoke: vi.fn(async (command: string) => (command === 'mark_ask_message_sent' ? 'panel' : command === 'get_assistant_location'
      ? { status: 'available', latitude: 35.6895, longitude: 139.6917, accuracyMeters: 30 } : null)),
    local,
    session,
    cache: new ConversationCache(() => options.indexedDB ?? new IDBFactory(), local),
    track: vi.fn(),
    reportTurn: vi.fn(),
    markSurveyStep: vi.fn(),
    requestReminderSync: vi.fn(async () => {}),
    now: () => Date.parse(AT),
    sleep: options.sleep ?? (async () => {}),
    timeZone: () => 'Asia/Tokyo',
  };
  const conversation = new AskConversation(deps);
  return { conversation, client, deps, streams, local, session };
}

export async function ready(h: ReturnType<typeof harness>, account = 'uid-a') {
  await h.conversation.setAccount(account);
  await h.conversation.present(7, false);
}

export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
export async function until(check: () => boolean) {
  for (let round = 0; round < 50 && !check(); round += 1) {
    await settle();
  }
  expect(check()).toBe(true);
}

