// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { ApiRequestError, AuthError, type TokenSource } from '../frame/api';
import { applyLocaleFromSettings } from '../frame/i18n';
import { createReminderServerClient, LIST_PATH, OPERATIONS_PATH } from './serverClient';
import { appliedResult, createOperation, EMPTY_SNAPSHOT } from './testing';

const tokens: TokenSource = { getIdToken: async () => 'token-1' };
const signal = () => new AbortController().signal;

function answering(...responses: Response[]) {
  const fetch = vi.fn(async (_url: string, _init: RequestInit) => {
    const next = responses.shift();
    if (next === undefined) {
      throw new Error('no answer left');
    }
    return next;
  });
  vi.stubGlobal('fetch', fetch);
  return fetch;
}

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });

beforeEach(() => {
  vi.stubEnv('VITE_API_BASE_URL', 'http://127.0.0.1:8787');
  applyLocaleFromSettings({ locale: 'en' });
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.unstubAllEnvs();
  applyLocaleFromSettings({ locale: 'en' });
});

describe('reminder server client', () => {
  it('lists with the bearer token and the language; Spanish asks for English', async () => {
    const cases = [
      ['ja', 'ja'],
      ['ko', 'ko'],
      ['es', 'en'],
    ];
    for (const [locale, header] of cases) {
      applyLocaleFromSettings({ locale });
      const fetch = answering(json(EMPTY_SNAPSHOT));
      await expect(createReminderServerClient().list(tokens, signal())).resolves.toEqual(
        EMPTY_SNAPSHOT,
      );
      const [url, init] = fetch.mock.calls[0]!;
      expect(url).toBe(`http://127.0.0.1:8787${LIST_PATH}`);
      expect(init.method).toBe('GET');
      expect(init.headers).toMatchObject({ Authorization: 'Bearer token-1', language: header });
    }
  });

  it('posts the operation as JSON and checks the answer', async () => {
    const operation = createOperation();
    const answer = { result: appliedResult(operation), snapshot: EMPTY_SNAPSHOT };
    const fetch = answering(json(answer), json({ ...answer, extra: 1 }));
    const client = createReminderServerClient();
    await expect(client.send(tokens, operation, signal())).resolves.toEqual(answer);
    const [url, init] = fetch.mock.calls[0]!;
    expect(url).toBe(`http://127.0.0.1:8787${OPERATIONS_PATH}`);
    expect(init.headers).toMatchObject({ 'Content-Type': 'application/json' });
    expect(JSON.parse(String(init.body))).toEqual(operation);
    await expect(client.send(tokens, operation, signal())).rejects.toThrow(
      /invalid reminder operation answer/,
    );
  });

  it('fails with the status and the first message the body gives, else the fallback', async () => {
    const cases: [unknown, string, string][] = [
      [{ error: 'plain', message: 'later' }, 'list', 'plain'],
      [{ error: { message: 'nested' }, message: 'later' }, 'list', 'nested'],
      [{ message: 'top' }, 'send', 'top'],
      [{ error: 7 }, 'list', 'List reminders failed'],
      ['not json', 'send', 'Update reminder failed'],
    ];
    for (const [body, call, message] of cases) {
      answering(
        new Response(typeof body === 'string' ? body : JSON.stringify(body), { status: 409 }),
      );
      const client = createReminderServerClient();
      const failure = await (call === 'list'
        ? client.list(tokens, signal())
        : client.send(tokens, createOperation(), signal())
      ).catch((error: unknown) => error);
      expect(failure).toBeInstanceOf(ApiRequestError);
      expect(failure).toMatchObject({ status: 409, message });
    }
  });

  it('sends nothing without a token', async () => {
    const fetch = answering();
    const none: TokenSource = { getIdToken: async () => null };
    const failure = await createReminderServerClient()
      .list(none, signal())
      .catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(AuthError);
    expect((failure as Error).message).toBe('Sign in before continuing.');
    expect(fetch).not.toHaveBeenCalled();
  });
});
