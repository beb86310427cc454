import { afterEach, describe, expect, it, vi } from 'vitest';

import { loadSchemeUrl, type SchemeBodyKind } from './schemeRequest';

// The engine's request object, answering the one request a test sets up.
function stubRequest(outcome: { status?: number; body?: unknown; networkError?: boolean }) {
  const opened: { method: string; url: string; responseType: string }[] = [];
  class StubRequest {
    responseType = '';
    status = 0;
    response: unknown = null;
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    private method = '';
    private url = '';
    open(method: string, url: string) {
      this.method = method;
      this.url = url;
    }
    send() {
      opened.push({ method: this.method, url: this.url, responseType: this.responseType });
      if (outcome.networkError === true) {
        this.onerror?.();
        return;
      }
      this.status = outcome.status ?? 200;
      this.response = outcome.body;
      this.onload?.();
    }
  }
  vi.stubGlobal('XMLHttpRequest', StubRequest);
  return opened;
}

const url = 'corvel-assets://localhost/assets/locale/en.json';

describe('loadSchemeUrl', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it.each<[SchemeBodyKind, string, unknown, unknown]>([
    ['text', 'text', 'hello', 'hello'],
    ['json', 'text', '{"greeting":"hello"}', { greeting: 'hello' }],
    ['arraybuffer', 'arraybuffer', new ArrayBuffer(4), new ArrayBuffer(4)],
  ])('loads %s (asking the engine for %s)', async (kind, responseType, body, expected) => {
    const opened = stubRequest({ body });
    await expect(loadSchemeUrl(url, kind)).resolves.toEqual(expected);
    expect(opened).toEqual([{ method: 'GET', url, responseType }]);
  });

  it.each([
    ['a network error', { networkError: true }, `loading ${url} failed`, { status: null }],
    ['a missing file', { status: 404, body: '' }, `loading ${url} failed with status 404`, { status: 404 }],
    ['a body that is not JSON', { body: 'nope' }, `loading ${url} failed: the body is not JSON`, {}],
  ])('rejects on %s', async (_, outcome, message, fields) => {
    stubRequest(outcome);
    const failure = loadSchemeUrl(url, 'json');
    await expect(failure).rejects.toThrow(message);
    await expect(failure).rejects.toMatchObject(fields);
  });

  it('accepts a reply without a status, as the engine gives for its own schemes', async () => {
    stubRequest({ status: 0, body: 'ok' });
    await expect(loadSchemeUrl(url)).resolves.toBe('ok');
  });
});
