// The assistant API as one table: each operation's method, path, request and answer formats,
// label (the text of its errors) and time limit.
import type { z } from 'zod';

import {
  acknowledgementBodySchema,
  actionDecisionAnswerSchema,
  actionOperationSchema,
  decisionBodySchema,
  feedbackBodySchema,
  latestConversationSchema,
  likeBodySchema,
  locationAnswerSchema,
  locationBodySchema,
  progressSchema,
  regionAvailabilitySchema,
  searchDecisionBodySchema,
  searchSettingsSchema,
  stopAnswerSchema,
  submitTurnBodySchema,
  timelinePageSchema,
  turnAnswerSchema,
  turnDiagnosticsSchema,
  turnFeedbackSchema,
  turnLikeSchema,
  turnWindowSchema,
  usageStateSchema,
} from './records';

const id = encodeURIComponent;
export const LOOKUP_TIMEOUT_MS = 10_000;
export const DEFAULT_CONVERSATION_LIMIT = 10;

export interface OperationEntry<Args, Answer extends z.ZodType, Result> {
  method: 'GET' | 'POST';
  path(args: Args): string;
  // The request body, checked against `request` before it is sent.
  body?(args: Args): unknown;
  request?: z.ZodType;
  answer: Answer;
  label: string;
  timeoutMs?(args: Args): number | undefined;
  // A 404 answers null instead of failing.
  absentOn404?: boolean;
  // The result, from the checked answer (identity checks throw here).
  result(answer: z.infer<Answer>, args: Args, response: Response): Result;
}

const op = <Args, Answer extends z.ZodType, Result>(entry: OperationEntry<Args, Answer, Result>) => entry;
const identity = <T>(answer: T) => answer;
const mustMatch = (actual: string, expected: string, message: string) => {
  if (actual !== expected) {
    throw new Error(message);
  }
};

interface Timed {
  timeoutMs?: number;
}

export const OPERATIONS = {
  getUsage: op({
    method: 'GET',
    path: () => '/api/assistant/usage',
    answer: usageStateSchema,
    label: 'Agent usage unavailable',
    timeoutMs: () => LOOKUP_TIMEOUT_MS,
    result: (usage, _: void, response) => {
      const date = Date.parse(response.headers.get('Date') ?? '');
      return { usage, serverTime: Number.isNaN(date) ? null : date };
    },
  }),
  getAskRegionAvailability: op({
    method: 'GET',
    path: () => '/api/assistant/ask/availability',
    answer: regionAvailabilitySchema,
    label: 'Ask availability failed',
    result: identity,
  }),
  getTurnDiagnostics: op({
    method: 'GET',
    path: (args: { turnId: string }) => `/api/assistant/turns/${id(args.turnId)}/diagnostics`,
    answer: turnDiagnosticsSchema,
    label: 'Turn diagnostics unavailable',
    result: (answer, args) => {
      mustMatch(answer.turnId, args.turnId, 'Diagnostic Turn mismatch');
      return answer;
    },
  }),
  getActionOperation: op({
    method: 'GET',
    path: (args: { operationId: string }) => `/api/assistant/actions/${id(args.operationId)}`,
    answer: actionOperationSchema,
    label: 'Assistant proposal status unavailable',
    result: (answer, args) => {
      mustMatch(answer.operation.id, args.operationId, 'Assistant proposal identity mismatch');
      return answer.operation;
    },
  }),
  decideAction: op({
    method: 'POST',
    path: (args: { operationId: string; decision: z.infer<typeof decisionBodySchema> }) =>
      `/api/assistant/actions/${id(args.operationId)}/decision`,
    body: (args) => args.decision,
    request: decisionBodySchema,
    answer: actionDecisionAnswerSchema,
    label: 'Assistant proposal decision failed',
    result: (answer, args) => {
      mustMatch(answer.operation.id, args.operationId, 'Assistant proposal identity mismatch');
      return answer.operation;
    },
  }),
  getLatestConversation: op({
    method: 'GET',
    path: (args: { limit?: number; nextCursor?: string } & Timed) => {
      const limit = args.limit ?? DEFAULT_CONVERSATION_LIMIT;
      if (!Number.isInteger(limit) || limit < 1 || limit > 100) {
        throw new RangeError('limit must be from 1 to 100');
      }
      const cursor = args.nextCursor === undefined ? '' : `&nextCursor=${id(args.nextCursor)}`;
      return `/api/assistant/agent/conversations?limit=${limit}${cursor}`;
    },
    answer: latestConversationSchema,
    label: 'Assistant conversation lookup failed',
    timeoutMs: (args) => args.timeoutMs ?? LOOKUP_TIMEOUT_MS,
    result: identity,
  }),
  addTurnLike: op({
    method: 'POST',
    path: () => '/api/assistant/conversations/turns/like/add',
    body: (args: { turnId: string }) => ({ turns_id: args.turnId }),
    request: likeBodySchema,
    answer: turnLikeSchema,
    label: 'Assistant turn like failed',
    result: identity,
  }),
  addTurnFeedback: op({
    method: 'POST',
    path: () => '/api/assistant/conversations/turns/feedback/add',
    body: (args: { turnId: string; type: string; content: string | null }) => ({
      turns_id: args.turnId,
      type: args.type,
      content: args.content,
    }),
    request: feedbackBodySchema,
    answer: turnFeedbackSchema,
    label: 'Assistant turn feedback failed',
    result: identity,
  }),
  getSearchSettings: op({
    method: 'GET',
    path: () => '/api/assistant/settings/search',
    answer: searchSettingsSchema,
    label: 'Assistant settings failed',
    result: identity,
  }),
  acknowledgeDataRecipient: op({
    method: 'POST',
    path: () => '/api/assistant/data-recipient-acknowledgment',
    body: (args: { noticeVersion: number; accepted: boolean }) => args,
    request: acknowledgementBodySchema,
    answer: searchSettingsSchema,
    label: 'Assistant acknowledgment failed',
    result: identity,
  }),
  getTimeline: op({
    method: 'GET',
    path: (args: { conversationId: string; cursor?: string; signal?: AbortSignal }) =>
      `/api/assistant/conversations/${id(args.conversationId)}/timeline?limit=100${
        args.cursor === undefined ? '' : `&cursor=${id(args.cursor)}`
      }`,
    answer: timelinePageSchema,
    label: 'Assistant Timeline failed',
    timeoutMs: (args) => (args.signal === undefined ? undefined : LOOKUP_TIMEOUT_MS),
    result: identity,
  }),
  getTurn: op({
    method: 'GET',
    path: (args: { turnId: string } & Timed) => `/api/assistant/turns/${id(args.turnId)}`,
    answer: turnWindowSchema,
    label: 'Assistant Turn lookup failed',
    timeoutMs: (args) => args.timeoutMs,
    result: (answer) => answer.turn,
  }),
  getTurnWindow: op({
    method: 'GET',
    path: (args: { turnId: string } & Timed) => `/api/assistant/turns/${id(args.turnId)}`,
    answer: turnWindowSchema,
    label: 'Assistant Turn lookup failed',
    timeoutMs: (args) => args.timeoutMs ?? LOOKUP_TIMEOUT_MS,
    result: identity,
  }),
  getTurnProgress: op({
    method: 'GET',
    path: (args: { turnId: string }) => `/api/assistant/turns/${id(args.turnId)}/progress`,
    answer: progressSchema,
    label: 'Assistant progress lookup failed',
    result: (answer) => answer.steps,
  }),
  getTurnByOperation: op({
    method: 'GET',
    path: (args: { operationId: string }) => `/api/assistant/turns/by-operation/${id(args.operationId)}`,
    answer: turnAnswerSchema,
    label: 'Assistant Turn operation lookup failed',
    absentOn404: true,
    result: (answer) => answer.turn,
  }),
  submitTurn: op({
    method: 'POST',
    path: () => '/api/assistant/conversations/agent/turns',
    body: (args: z.infer<typeof submitTurnBodySchema> & Timed) => ({
      operationId: args.operationId,
      conversationId: args.conversationId,
      message: args.message,
      timeZone: args.timeZone,
      clientContext: args.clientContext,
    }),
    request: submitTurnBodySchema,
    answer: turnAnswerSchema,
    label: 'Assistant Turn failed',
    timeoutMs: (args) => args.timeoutMs,
    result: (answer) => answer.turn,
  }),
  stopTurn: op({
    method: 'POST',
    path: (args: { turnId: string } & Timed) => `/api/assistant/turns/${id(args.turnId)}/stop`,
    answer: stopAnswerSchema,
    label: 'Assistant Stop failed',
    timeoutMs: (args) => args.timeoutMs,
    result: identity,
  }),
  respondToLocationRequest: op({
    method: 'POST',
    path: (args: { turnId: string; location: Record<string, unknown> }) =>
      `/api/assistant/turns/${id(args.turnId)}/location`,
    body: (args) => ({ location: args.location }),
    request: locationBodySchema,
    answer: locationAnswerSchema,
    label: 'Assistant location decision failed',
    result: identity,
  }),
  decideSearchConfirmation: op({
    method: 'POST',
    path: (args: { turnId: string; decision: 'approve' | 'decline' }) =>
      `/api/assistant/turns/${id(args.turnId)}/search-confirmation`,
    body: (args) => ({ decision: args.decision }),
    request: searchDecisionBodySchema,
    answer: turnAnswerSchema,
    label: 'Assistant Search confirmation failed',
    result: (answer) => answer.turn,
  }),
};

export type OperationName = keyof typeof OPERATIONS;
type Entry<N extends OperationName> = (typeof OPERATIONS)[N];
type AnyEntry<A> = OperationEntry<A, z.ZodType, unknown>;
export type OperationArgs<N extends OperationName> = Entry<N> extends AnyEntry<infer A> ? A : never;
export type OperationResult<N extends OperationName> =
  | ReturnType<Entry<N>['result']>
  | (Entry<N> extends { absentOn404: true } ? null : never);
