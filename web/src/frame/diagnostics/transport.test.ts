import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createIntakeTransport, diagnosticsBaseUrl, parseRetryAfter } from './transport';
import { testRecord } from './testing/records';

describe('Retry-After', () => {
  const now = Date.UTC(2026, 0, 10, 12, 0, 0);
  it.each([
    ['120', 120_000],
    ['0', 0],
    ['Sat, 10 Jan 2026 12:02:00 GMT', 120_000],
    ['Sat, 10 Jan 2026 11:00:00 GMT', 0],
    ['-5', null],
    ['1.5', null],
    ['soon', null],
    [null, null],
  ])('%s gives %s', (value, expected) => {
    expect(parseRetryAfter(value, now)).toBe(expected);
  });
});

describe('the intake address', () => {
  const refused = (): string => {
    throw new TypeError('Back-end client disabled: this release build has no back-end address');
  };
  it.each([
    ['the explicit setting wins', ' https://intake.example/ ', (): string => 'https://api.example', 'https://intake.example'],
    ['the configured back end takes them', '', (): string => 'https://api.example/', 'https://api.example'],
    ['the local back end takes them', undefined, (): string => 'http://127.0.0.1:8080', 'http://127.0.0.1:8080'],
    ['a blank setting counts as none', '   ', (): string => 'http://127.0.0.1:8080/', 'http://127.0.0.1:8080'],
    ['no setting and no usable back end: none', '', refused, null],
    ['an explicit setting needs no back end', 'https://intake.example', refused, 'https://intake.example'],
  ] as const)('%s', (_case, setting, api, expected) => {
    expect(diagnosticsBaseUrl(setting, api)).toBe(expected);
  });
});

describe('sending', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('posts the batch as JSON without credentials and reads the receipt', async () => {
    const fetch = vi.fn(async () => Response.json({ acceptedIds: ['a'] }, { headers: { 'Retry-After': '7' } }));
    const send = createIntakeTransport({ baseUrl: () => 'http://127.0.0.1:8081', fetch });
    const batch = { events: [testRecord()] };
    const answer = await send(batch, new AbortController().signal);
    expect(answer).toEqual({ status: 200, body: { acceptedIds: ['a'] }, retryAfterMs: 7_000 });
    const [url, init] = fetch.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('http://127.0.0.1:8081/api/diagnostics/batch');
    expect(init.method).toBe('POST');
    expect(init.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(JSON.parse(String(init.body))).toEqual(batch);
  });

  it('does not read the body of a refusal', async () => {
    const fetch = vi.fn(async () => new Response('not json', { status: 503 }));
    const send = createIntakeTransport({ baseUrl: () => '', fetch });
    const answer = await send({ events: [testRecord()] }, new AbortController().signal);
    expect(answer).toEqual({ status: 503, body: null, retryAfterMs: null });
  });

  it('gives up after 15 seconds and when the outbox aborts', async () => {
    const fetch = vi.fn(
      (_url: string | URL | Request, init?: RequestInit) =>
        new Promise<Response>((_resolve, reject) =>
          init?.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
        ),
    );
    const send = createIntakeTransport({ baseUrl: () => '', fetch });
    const timedOut = send({ events: [testRecord()] }, new AbortController().signal);
    const expectation = expect(timedOut).rejects.toThrow('Diagnostic request aborted');
    await vi.advanceTimersByTimeAsync(15_000);
    await expectation;

    const outbox = new AbortController();
    const aborted = send({ events: [testRecord()] }, outbox.signal);
    outbox.abort();
    await expect(aborted).rejects.toThrow('Diagnostic request aborted');
  });

  it('refuses to send an invalid batch', async () => {
    const fetch = vi.fn();
    const send = createIntakeTransport({ baseUrl: () => '', fetch });
    await expect(send({ events: [] }, new AbortController().signal)).rejects.toThrow();
    await expect(
      send({ events: [{ ...testRecord(), omittedFields: -1 }] }, new AbortController().signal),
    ).rejects.toThrow();
    expect(fetch).not.toHaveBeenCalled();
  });
});
