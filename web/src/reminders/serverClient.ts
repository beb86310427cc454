// The back end's reminders API: the account's snapshot, and one operation sent with the
// snapshot after it. Both carry the account's identity token and the interface language.
import {
  ApiRequestError,
  apiFetch,
  authorizedFetch,
  languageHeaders,
  readErrorMessage,
  type TokenSource,
} from '../frame/api';
import {
  checked,
  operationAnswerSchema,
  type ReminderOperation,
  type ReminderOperationAnswer,
  type ReminderSnapshot,
  snapshotSchema,
} from './schemas';

export const LIST_PATH = '/api/reminders';
export const OPERATIONS_PATH = '/api/reminders/operations';

export interface ReminderServerClient {
  list(tokens: TokenSource, signal: AbortSignal): Promise<ReminderSnapshot>;
  send(
    tokens: TokenSource,
    operation: ReminderOperation,
    signal: AbortSignal,
  ): Promise<ReminderOperationAnswer>;
}

async function answerOf(response: Response, fallback: string): Promise<unknown> {
  if (!response.ok) {
    throw new ApiRequestError(response.status, await readErrorMessage(response, fallback));
  }
  return response.json();
}

export function createReminderServerClient(): ReminderServerClient {
  const request = (tokens: TokenSource, init: RequestInit, path: string, signal: AbortSignal) =>
    authorizedFetch(tokens, (token) =>
      apiFetch(
        path,
        {
          ...init,
          headers: {
            Accept: 'application/json',
            ...languageHeaders(),
            ...(init.headers as Record<string, string> | undefined),
            Authorization: `Bearer ${token}`,
          },
        },
        { signal },
      ),
    );
  return {
    async list(tokens, signal) {
      const response = await request(tokens, { method: 'GET' }, LIST_PATH, signal);
      return checked(
        snapshotSchema,
        await answerOf(response, 'List reminders failed'),
        'reminder snapshot',
      );
    },
    async send(tokens, operation, signal) {
      const response = await request(
        tokens,
        {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify(operation),
        },
        OPERATIONS_PATH,
        signal,
      );
      return checked(
        operationAnswerSchema,
        await answerOf(response, 'Update reminder failed'),
        'reminder operation answer',
      );
    },
  };
}
