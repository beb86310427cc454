// The authenticated request routine of the pet reference and generation calls: the account's
// bearer token (refreshed and repeated once when expired), the client headers, JSON both ways,
// and every answer checked against its schema.
import type { z } from 'zod';

import {
  accountTokenSource,
  apiBaseUrl,
  authorizedFetch,
  getClientMetaHeaders,
  languageHeaders,
} from '../../frame/api';
import { petApiErrorOf } from './apiError';

export interface PetRequest<T> {
  method: 'GET' | 'POST' | 'PATCH' | 'DELETE';
  path: string;
  uid: string;
  body?: unknown;
  signal?: AbortSignal;
  answer: z.ZodType<T>;
}

export type PetRequestSender = <T>(request: PetRequest<T>) => Promise<T>;

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException('The operation was aborted.', 'AbortError');
}

export const sendPetRequest: PetRequestSender = async ({ method, path, uid, body, signal, answer }) => {
  const headers = {
    Accept: 'application/json',
    // A request without a body says nothing of one (a JSON type on an empty body is refused).
    ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
    ...languageHeaders(),
    ...(await getClientMetaHeaders()),
  };
  let response: Response;
  try {
    response = await authorizedFetch(accountTokenSource(uid, signal), (token) =>
      fetch(apiBaseUrl() + path, {
        method,
        cache: 'no-store',
        headers: { ...headers, Authorization: `Bearer ${token}` },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal,
      }),
    );
  } catch (error) {
    throw signal?.aborted ? abortReason(signal) : error;
  }
  const text = await response.text();
  if (!response.ok) {
    throw petApiErrorOf(response.status, response.statusText, text);
  }
  return answer.parse(JSON.parse(text));
};
