// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { AuthError, type TokenSource } from '../../frame/api';
import { AssistantApiError } from './assistantApiError';
import { createAssistantClient } from './assistantClient';
import { OPERATIONS, type OperationName } from './operations';

const BASE = 'http://127.0.0.1:8787';
const TURN_ID = '6f1c2a9e-0b7d-4c1e-9a53-2f8e4d6b7c10';
const OP_ID = '0d3b5e7f-1a2c-4e6d-8f90-a1b2c3d4e5f6';
const CONVERSATION_ID = '1b2c3d4e-5f60-4718-8293-a4b5c6d7e8f9';
const AT = '2026-01-02T03:04:05.000Z';
const ODD = 'a/b?c';
const ODD_PATH = 'a%2Fb%3Fc';

const turn = {
  id: TURN_ID, conversationId: CONVERSATION_ID, operationId: OP_ID, status: 'responding', attempt: 1,
  safeErrorCode: null, createdAt: AT, completedAt: null,
};
const settings = { automaticSearchEnabled: false, webSearchAvailable: true, circuitOpen: false, activeProvider: 'gemini', dataRecipient: null };
const page = { items: [], activeTurn: null, activeTurnCursor: null, nextCursor: null };
const operation = (status: string, id = OP_ID) => ({ operation: { id, status, resultEventId: null, replacementOperationId: null } });

// name, arguments, method, path, body, label, time limit, the answer the stub gives
const CASES: [OperationName, unknown, string, string, unknown, string, number | undefined, unknown][] = [
  ['getUsage', undefined, 'GET', '/api/assistant/usage', undefined, 'Agent usage unavailable', 10_000,
    { version: 1, state: 'available', legacyDailyLimitActive: false }],
  ['getAskRegionAvailability', undefined, 'GET', '/api/assistant/ask/availability', undefined, 'Ask availability failed', undefined,
    { regionAllowed: true, reason: 'OK' }],
  ['getTurnDiagnostics', { turnId: TURN_ID }, 'GET', `/api/assistant/turns/${TURN_ID}/diagnostics`, undefined, 'Turn diagnostics unavailable', undefined,
    { turnId: TURN_ID, status: 'completed', attempt: 1, eventCount: 4, lastEventType: 'turn.final' }],
  ['getActionOperation', { operationId: OP_ID }, 'GET', `/api/assistant/actions/${OP_ID}`, undefined, 'Assistant proposal status unavailable', undefined,
    operation('pending')],
  ['decideAction', { operationId: OP_ID, decision: { decision: 'confirm' } }, 'POST', `/api/assistant/actions/${OP_ID}/decision`,
    { decision: 'confirm' }, 'Assistant proposal decision failed', undefined, operation('applied')],
  ['getLatestConversation', { limit: 30, nextCursor: ODD }, 'GET', `/api/assistant/agent/conversations?limit=30&nextCursor=${ODD_PATH}`,
    undefined, 'Assistant conversation lookup failed', 10_000, { conversation: null, timeline: null }],
  ['addTurnLike', { turnId: TURN_ID }, 'POST', '/api/assistant/conversations/turns/like/add', { turns_id: TURN_ID },
    'Assistant turn like failed', undefined, { id: 'l1', turnsId: TURN_ID, createdAt: AT }],
  ['addTurnFeedback', { turnId: TURN_ID, type: 'Wrong', content: null }, 'POST', '/api/assistant/conversations/turns/feedback/add',
    { turns_id: TURN_ID, type: 'Wrong', content: null }, 'Assistant turn feedback failed', undefined,
    { id: 'f1', turnsId: TURN_ID, type: 'Wrong', content: null, createdAt: AT }],
  ['getSearchSettings', undefined, 'GET', '/api/assistant/settings/search', undefined, 'Assistant settings failed', undefined, settings],
  ['acknowledgeDataRecipient', { noticeVersion: 2, accepted: true }, 'POST', '/api/assistant/data-recipient-acknowledgment',
    { noticeVersion: 2, accepted: true }, 'Assistant acknowledgment failed', undefined, settings],
  ['getTimeline', { conversationId: ODD, cursor: ODD }, 'GET', `/api/assistant/conversations/${ODD_PATH}/timeline?limit=100&cursor=${ODD_PATH}`,
    undefined, 'Assistant Timeline failed', undefined, page],
  ['getTurn', { turnId: ODD }, 'GET', `/api/assistant/turns/${ODD_PATH}`, undefined, 'Assistant Turn lookup failed', undefined, { turn }],
  ['getTurnWindow', { turnId: ODD }, 'GET', `/api/assistant/turns/${ODD_PATH}`, undefined, 'Assistant Turn lookup failed', 10_000,
    { turn, events: [] }],
  ['getTurnProgress', { turnId: ODD }, 'GET', `/api/assistant/turns/${ODD_PATH}/progress`, undefined, 'Assistant progress lookup failed', undefined,
    { steps: [] }],
  ['getTurnByOperation', { operationId: ODD }, 'GET', `/api/assistant/turns/by-operation/${ODD_PATH}`, undefined,
    'Assistant Turn operation lookup failed', undefined, { turn }],
  ['submitTurn', {
    operationId: OP_ID, conversationId: null, message: 'Hello', timeZone: 'Europe/Madrid',
    clientContext: { timeZone: 'Europe/Madrid', location: { status: 'not_requested' } }, timeoutMs: 30_000,
  }, 'POST', '/api/assistant/conversations/agent/turns', {
    operationId: OP_ID, conversationId: null, message: 'Hello', timeZone: 'Europe/Madrid',
    clientContext: { timeZone: 'Europe/Madrid', location: { status: 'not_requested' } },
  }, 'Assistant Turn failed', 30_000, { turn }],
  ['stopTurn', { turnId: ODD }, 'POST', `/api/assistant/turns/${ODD_PATH}/stop`, undefined, 'Assistant Stop failed', undefined,
    { result: 'stopped', turn }],
  ['respondToLocationRequest', { turnId: ODD, location: { status: 'denied' } }, 'POST', `/api/assistant/turns/${ODD_PATH}/location`,
    { location: { status: 'denied' } }, 'Assistant location decision failed', undefined, { accepted: true }],
  ['decideSearchConfirmation', { turnId: ODD, decision: 'approve' }, 'POST', `/api/assistant/turns/${ODD_PATH}/search-confirmation`,
    { decision: 'approve' }, 'Assistant Search confirmation failed', undefined, { turn }],
];

let fetchStub: ReturnType<typeof vi.fn>;
const tokens: TokenSource & { refreshes: number } = {
  refreshes: 0,
  async getIdToken(force) {
    if (force) {
      tokens.refreshes += 1;
    }
    return force ? 'token-2' : 'token-1';
  },
  onTokenRevoked: vi.fn(async () => {}),
};
const json = (body: unknown, status = 200, headers: Record<string, string> = {}) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json', ...headers } });

function client() {
  return createAssistantClient({ tokens, headers: async () => ({ Accept: 'application/json', language: 'en' }) });
}

beforeEach(() => {
  vi.stubEnv('VITE_API_BASE_URL', BASE);
  vi.stubEnv('VITE_BUILD_CHANNEL', 'dev');
  tokens.refreshes = 0;
  fetchStub = vi.fn();
  vi.stubGlobal('fetch', fetchStub);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.unstubAllEnvs();
});

describe('the assistant client', () => {
  it.each(CASES)('%s: request, label and time limit', async (name, args, method, path, body, label, timeoutMs, answer) => {
    fetchStub.mockResolvedValueOnce(json(answer));
    const call = client()[name] as (args: unknown) => Promise<unknown>;
    await call(args);
    const [url, init] = fetchStub.mock.calls[0] as [string, RequestInit];
    expect(url).toBe(BASE + path);
    expect(init.method).toBe(method);
    expect(init.cache).toBe('no-store');
    const headers = init.headers as Record<string, string>;
    expect(headers.Authorization).toBe('Bearer token-1');
    expect(headers.language).toBe('en');
    expect(init.body === undefined ? undefined : JSON.parse(init.body as string)).toEqual(body);
    expect(headers['Content-Type']).toBe(body === undefined ? undefined : 'application/json');
    const entry = OPERATIONS[name] as { label: string; timeoutMs?: (args: unknown) => number | undefined };
    expect(entry.label).toBe(label);
    expect(entry.timeoutMs?.(args)).toBe(timeoutMs);

    fetchStub.mockResolvedValueOnce(json({ error: 'boom' }, 500));
    await expect(call(args)).rejects.toThrow(`${label}: 500`);
    if (typeof answer === 'object' && answer !== null) {
      fetchStub.mockResolvedValueOnce(json({ ...answer, extra: true }));
      await expect(call(args)).rejects.toThrow();
    }
  });

  it.each([
    [403, { error: 'ASK_REGION_UNAVAILABLE' }, {}, { code: 'ASK_REGION_UNAVAILABLE', dailyLimit: null, usage: null }],
    [403, { error: 'SOMETHING_ELSE' }, {}, { code: null }],
    [429, { error: 'ASK_DAILY_LIMIT_EXCEEDED' }, { 'X-Ask-Daily-Limit': '20' }, { code: 'ASK_DAILY_LIMIT_EXCEEDED', dailyLimit: 20 }],
    [429, { error: 'ASK_DAILY_LIMIT_EXCEEDED' }, { 'X-Ask-Daily-Limit': '-3' }, { code: 'ASK_DAILY_LIMIT_EXCEEDED', dailyLimit: null }],
    [429, { error: 'AGENT_WEEKLY_LIMIT_EXCEEDED', usage: { version: 1, state: 'temporarily_unavailable', recheckAt: null } }, {},
      { code: 'AGENT_WEEKLY_LIMIT_EXCEEDED', usage: { version: 1, state: 'temporarily_unavailable', recheckAt: null } }],
    [503, { error: 'AGENT_METERING_UNAVAILABLE' }, {}, { code: 'AGENT_METERING_UNAVAILABLE', usage: null }],
    [503, { error: 'ASK_DAILY_LIMIT_EXCEEDED' }, {}, { code: null }],
    [500, { error: 'AGENT_WEEKLY_LIMIT_EXCEEDED' }, {}, { code: null }],
  ])('%i %j maps to %j', async (status, body, headers, fields) => {
    fetchStub.mockResolvedValueOnce(json(body, status, headers));
    const error = await client().getUsage(undefined).catch((caught: unknown) => caught);
    expect(error).toBeInstanceOf(AssistantApiError);
    expect(error).toMatchObject({ status, message: `Agent usage unavailable: ${status}`, ...fields });
  });

  it('a 401 "token-expired" refreshes once and retries; "token-revoked" signs out', async () => {
    fetchStub
      .mockResolvedValueOnce(json({ error: { message: 'token-expired' } }, 401))
      .mockResolvedValueOnce(json({ turn }));
    await expect(client().getTurn({ turnId: TURN_ID })).resolves.toEqual(turn);
    expect(tokens.refreshes).toBe(1);
    expect((fetchStub.mock.calls[1][1] as RequestInit & { headers: Record<string, string> }).headers.Authorization).toBe('Bearer token-2');

    fetchStub.mockResolvedValueOnce(json({ error: { message: 'token-revoked' } }, 401));
    await expect(client().getTurn({ turnId: TURN_ID })).rejects.toBeInstanceOf(AuthError);
    expect(tokens.onTokenRevoked).toHaveBeenCalledTimes(1);
  });

  it('getTurnByOperation answers null on 404; identity checks refuse another record', async () => {
    fetchStub.mockResolvedValueOnce(json({ error: 'turn not found' }, 404));
    await expect(client().getTurnByOperation({ operationId: OP_ID })).resolves.toBeNull();
    fetchStub.mockResolvedValueOnce(json(operation('pending', TURN_ID)));
    await expect(client().getActionOperation({ operationId: OP_ID })).rejects.toThrow('Assistant proposal identity mismatch');
    fetchStub.mockResolvedValueOnce(json({ turnId: OP_ID, status: 'completed', attempt: 1, eventCount: 1, lastEventType: null }));
    await expect(client().getTurnDiagnostics({ turnId: TURN_ID })).rejects.toThrow('Diagnostic Turn mismatch');
  });

  it('refuses a request that does not fit its format before sending it', async () => {
    const blank = { operationId: OP_ID, conversationId: null, message: '   ', timeZone: 'Europe/Madrid', clientContext: { timeZone: 'Europe/Madrid', location: { status: 'not_requested' } } };
    await expect(client().submitTurn(blank)).rejects.toThrow();
    await expect(client().submitTurn({ ...blank, message: 'x'.repeat(32_001) })).rejects.toThrow();
    await expect(client().submitTurn({ ...blank, message: 'hi', timeZone: '+09:00' })).rejects.toThrow();
    await expect(client().getLatestConversation({ limit: 101 })).rejects.toThrow(RangeError);
    expect(fetchStub).not.toHaveBeenCalled();
  });
});
