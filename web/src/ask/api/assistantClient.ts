// The Ask window's assistant client: every operation of the table through the authenticated
// fetch, with the client's headers, and the turn stream.
import type { z } from 'zod';

import {
  apiFetch,
  authorizedFetch,
  getClientMetaHeaders,
  languageHeaders,
  type TokenSource,
} from '../../frame/api';
import type { StreamTransport } from '../stream/askStreamBridge';
import { assistantApiErrorOf } from './assistantApiError';
import {
  OPERATIONS,
  type OperationArgs,
  type OperationName,
  type OperationResult,
  type OperationEntry,
} from './operations';
import { streamTurn, type StreamTurnArgs, type StreamTurnResult } from './streamTurn';

export interface AssistantClientOptions {
  tokens: TokenSource;
  headers?: () => Promise<Record<string, string>>;
  // Previews are asked for unless switched off here (or a transport of the caller's is used).
  previews?: boolean;
  createTransport?: () => StreamTransport;
}

export type AssistantClient = {
  [N in OperationName]: (
    args: OperationArgs<N>,
    options?: { signal?: AbortSignal },
  ) => Promise<OperationResult<N>>;
} & {
  streamTurn(args: StreamTurnArgs): Promise<StreamTurnResult>;
};

// The headers every assistant request carries besides the token.
export async function assistantRequestHeaders(): Promise<Record<string, string>> {
  return { Accept: 'application/json', ...languageHeaders(), ...(await getClientMetaHeaders()) };
}

export function createAssistantClient(options: AssistantClientOptions): AssistantClient {
  const headers = options.headers ?? assistantRequestHeaders;

  async function call<A, R>(
    entry: OperationEntry<A, z.ZodType, R>,
    args: A,
    signal: AbortSignal | undefined,
  ): Promise<R | null> {
    const path = entry.path(args);
    let body: string | undefined;
    if (entry.body !== undefined) {
      const request = entry.body(args);
      body = JSON.stringify(entry.request === undefined ? request : entry.request.parse(request));
    }
    const common = await headers();
    const timeoutMs = entry.timeoutMs?.(args);
    const response = await authorizedFetch(options.tokens, (token) =>
      apiFetch(
        path,
        {
          method: entry.method,
          headers: {
            ...common,
            Authorization: `Bearer ${token}`,
            ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
          },
          ...(body === undefined ? {} : { body }),
        },
        { ...(timeoutMs === undefined ? {} : { timeoutMs }), signal },
      ),
    );
    if (entry.absentOn404 === true && response.status === 404) {
      return null;
    }
    if (!response.ok) {
      throw await assistantApiErrorOf(response, entry.label);
    }
    const answer = entry.answer.parse(await response.json());
    return entry.result(answer, args, response);
  }

  const client = {} as Record<string, unknown>;
  for (const [name, entry] of Object.entries(OPERATIONS)) {
    client[name] = (args: unknown, callOptions: { signal?: AbortSignal } = {}) =>
      call(entry as OperationEntry<unknown, z.ZodType, unknown>, args, callOptions.signal ?? (args as { signal?: AbortSignal } | undefined)?.signal);
  }
  client.streamTurn = (args: StreamTurnArgs) =>
    streamTurn(args, {
      tokens: options.tokens,
      previews: options.previews,
      createTransport: options.createTransport,
    });
  return client as AssistantClient;
}
