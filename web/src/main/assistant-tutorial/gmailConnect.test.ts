// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { MessageError } from '../../frame/i18n';
import {
  CONNECTION_CANCELLED,
  connectGmail,
  GMAIL_CONNECT_LIMIT_MS,
  GMAIL_POLL_MS,
  GMAIL_TIMEOUT_TEXT,
  type GmailConnectDeps,
} from './gmailConnect';

const LINK = 'https://connect.connector.example/start';

function harness(answers: boolean[] | 'never') {
  const results: string[] = [];
  const readConnection = vi.fn(async () => ({
    connected: answers === 'never' ? false : (answers.shift() ?? false),
  }));
  const deps: GmailConnectDeps = {
    readConnection,
    requestConnectLink: async () => LINK,
    openLink: vi.fn(async () => undefined),
    startAttempt: () => (result) => results.push(result),
    now: () => Date.now(),
  };
  return { deps, readConnection, results };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('connecting Gmail from the prelude', () => {
  it('opens the link and asks every 1.5 s until connected', async () => {
    const { deps, readConnection, results } = harness([false, false, true]);
    const done = connectGmail(deps, new AbortController().signal);
    await vi.advanceTimersByTimeAsync(GMAIL_POLL_MS - 1);
    expect(readConnection).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1 + 2 * GMAIL_POLL_MS);
    await done;
    expect(deps.openLink).toHaveBeenCalledWith(LINK);
    expect(readConnection).toHaveBeenCalledTimes(3);
    expect(results).toEqual(['connected']);
  });

  it('gives up after two minutes with the time-out text', async () => {
    const { deps, readConnection, results } = harness('never');
    const done = connectGmail(deps, new AbortController().signal);
    const failure = done.catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(GMAIL_CONNECT_LIMIT_MS + GMAIL_POLL_MS);
    const error = await failure;
    expect(error).toBeInstanceOf(MessageError);
    expect((error as MessageError).uiMessage.key).toBe(GMAIL_TIMEOUT_TEXT);
    expect(readConnection).toHaveBeenCalledTimes(GMAIL_CONNECT_LIMIT_MS / GMAIL_POLL_MS);
    expect(results).toEqual(['no_result']);
  });

  it('stops at once when cancelled', async () => {
    const { deps, readConnection, results } = harness('never');
    const abort = new AbortController();
    const failure = connectGmail(deps, abort.signal).catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(GMAIL_POLL_MS);
    abort.abort();
    const error = await failure;
    expect((error as Error).message).toBe(CONNECTION_CANCELLED);
    await vi.advanceTimersByTimeAsync(10 * GMAIL_POLL_MS);
    expect(readConnection).toHaveBeenCalledTimes(1);
    expect(results).toEqual(['not_connected']);
  });

  it('passes a failed status request on as an error', async () => {
    const { deps, results } = harness('never');
    deps.readConnection = async () => {
      throw new Error('Account changed. Try again.');
    };
    const failure = connectGmail(deps, new AbortController().signal).catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(GMAIL_POLL_MS);
    expect(((await failure) as Error).message).toBe('Account changed. Try again.');
    expect(results).toEqual(['error']);
  });
});
