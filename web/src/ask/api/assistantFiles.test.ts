// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { TokenSource } from '../../frame/api';
import { fetchAssistantFile, FILE_ERRORS, saveAssistantBytes } from './assistantFiles';
import { createAssistantFileShareLink, describeShareLinkError, ShareLinkError } from './shareLink';

const BASE = 'http://127.0.0.1:8787';
const CONTENT = 'Notes for: /file\n';
// sha256 of CONTENT
const SHA = 'd324d37a3316eb6d9efa13b6af99e091fcc2ccebf8cc2b7a9433fc129e753b38';
const PATH = `/api/assistant/v2/files/f-1/versions/v-1/download?sha256=${SHA}`;
const tokens: TokenSource = { getIdToken: async () => 'token-1', onTokenRevoked: async () => {} };

function fileResponse(body: string, meta: Record<string, unknown> = {}) {
  const metadata = {
    fileRef: { fileId: 'f-1', versionId: 'v-1', sha256: SHA },
    displayName: 'notes.txt',
    mediaType: 'text/plain',
    byteLength: new TextEncoder().encode(CONTENT).length,
    ...meta,
  };
  return new Response(body, { headers: { 'X-Assistant-File': encodeURIComponent(JSON.stringify(metadata)) } });
}

let fetchStub: ReturnType<typeof vi.fn>;
beforeEach(() => {
  vi.stubEnv('VITE_API_BASE_URL', BASE);
  vi.stubEnv('VITE_BUILD_CHANNEL', 'dev');
  fetchStub = vi.fn();
  vi.stubGlobal('fetch', fetchStub);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.unstubAllEnvs();
});

const deps = (account: () => string | null = () => 'acct-1') => ({ tokens, headers: async () => ({}), account });

describe('fetching an assistant file', () => {
  it('checks metadata, length and hash, follows no redirect and skips the cache', async () => {
    fetchStub.mockResolvedValueOnce(fileResponse(CONTENT));
    const file = await fetchAssistantFile(PATH, deps());
    expect(new TextDecoder().decode(file.bytes)).toBe(CONTENT);
    expect(file.displayName).toBe('notes.txt');
    const [url, init] = fetchStub.mock.calls[0] as [string, RequestInit];
    expect(url).toBe(BASE + PATH);
    expect(init).toMatchObject({ redirect: 'error', cache: 'no-store' });
  });

  it.each([
    ['a path of another form', () => fileResponse(CONTENT), `${PATH}&x=1`, FILE_ERRORS.unavailable],
    ['a failed answer', () => new Response('gone', { status: 410 }), PATH, FILE_ERRORS.unavailable],
    ['no metadata header', () => new Response(CONTENT), PATH, FILE_ERRORS.metadata],
    ['another version', () => fileResponse(CONTENT, { fileRef: { fileId: 'f-1', versionId: 'v-2', sha256: SHA } }), PATH, FILE_ERRORS.mismatch],
    ['one byte more than declared', () => fileResponse(`${CONTENT}!`), PATH, FILE_ERRORS.size],
    ['one byte fewer than declared', () => fileResponse(CONTENT.slice(1)), PATH, FILE_ERRORS.verification],
    ['other bytes of the same length', () => fileResponse(CONTENT.toUpperCase()), PATH, FILE_ERRORS.verification],
  ])('%s fails', async (_, answer, path, message) => {
    fetchStub.mockResolvedValueOnce(answer());
    await expect(fetchAssistantFile(path, deps())).rejects.toThrow(message);
  });

  it('a redirect fails the fetch; an account change while reading fails "Account changed."', async () => {
    fetchStub.mockRejectedValueOnce(new TypeError('Failed to fetch (redirect)'));
    await expect(fetchAssistantFile(PATH, deps())).rejects.toThrow(TypeError);
    let account = 'acct-1';
    fetchStub.mockImplementationOnce(async () => {
      account = 'acct-2';
      return fileResponse(CONTENT);
    });
    await expect(fetchAssistantFile(PATH, deps(() => account))).rejects.toThrow(FILE_ERRORS.account);
    await expect(fetchAssistantFile(PATH, deps(() => null))).rejects.toThrow(FILE_ERRORS.unavailable);
  });
});

describe('saving assistant bytes', () => {
  it('asks the desktop to save them: a path is "saved", null is "cancelled"', async () => {
    const invoke = vi.fn().mockResolvedValueOnce('/home/u/notes.txt').mockResolvedValueOnce(null);
    const bytes = new TextEncoder().encode('hi');
    await expect(saveAssistantBytes('notes.txt', bytes, 'text/plain', { invoke, desktop: true })).resolves.toEqual({ status: 'saved', path: '/home/u/notes.txt' });
    await expect(saveAssistantBytes('notes.txt', bytes, 'text/plain', { invoke, desktop: true })).resolves.toEqual({ status: 'cancelled' });
    expect(invoke).toHaveBeenCalledWith('save_assistant_download', { name: 'notes.txt', dataBase64: 'aGk=' });
  });

  it("passes on the command's failure (it answers \"not found\" until it is built)", async () => {
    const invoke = vi.fn().mockRejectedValue('Command save_assistant_download not found');
    await expect(saveAssistantBytes('a', new Uint8Array([1]), 'x/y', { invoke, desktop: true })).rejects.toBe('Command save_assistant_download not found');
  });
});

describe('share links', () => {
  const ask = () => createAssistantFileShareLink(PATH, tokens);

  it.each([
    ['http://127.0.0.1:8787/shared/assistant-files/abc', true],
    ['https://share.example.org/s/abc', true],
    ['http://[::1]:8787/shared/x', true],
    ['http://share.example.org/s/abc', false],
    ['javascript:alert(1)', false],
  ])('%s accepted: %s', async (url, accepted) => {
    fetchStub.mockResolvedValueOnce(new Response(JSON.stringify({ url, expiresAt: '2026-01-09T00:00:00.000Z' })));
    const outcome = ask();
    if (accepted) {
      await expect(outcome).resolves.toEqual({ url, expiresAt: '2026-01-09T00:00:00.000Z' });
      const [address, init] = fetchStub.mock.calls[0] as [string, RequestInit];
      expect(address).toBe(BASE + PATH.replace('/download?', '/share?'));
      expect(init).toMatchObject({ method: 'POST', redirect: 'error', cache: 'no-store' });
    } else {
      await expect(outcome).rejects.toMatchObject({ stage: 'response' });
    }
  });

  it('names the stage that failed and describes it in order', async () => {
    await expect(createAssistantFileShareLink('/api/other', tokens)).rejects.toMatchObject({ stage: 'invalid_path' });
    fetchStub.mockRejectedValueOnce(new TypeError('offline'));
    await expect(ask()).rejects.toMatchObject({ stage: 'network' });
    fetchStub.mockResolvedValueOnce(new Response(JSON.stringify({ error: 'share_disabled', incidentId: 'inc-7' }), { status: 503, statusText: 'Service Unavailable' }));
    const error = (await ask().catch((caught: unknown) => caught)) as ShareLinkError;
    expect(error.message).toBe('Share link failed at http');
    expect(describeShareLinkError(error, new Date(Date.UTC(2026, 0, 2))).split('\n')).toEqual([
      'stage: http',
      `request: POST ${BASE}${PATH.replace('/download?', '/share?')}`,
      'http: 503 Service Unavailable',
      'reason: share_disabled',
      'incidentId: inc-7',
      'body: {"error":"share_disabled","incidentId":"inc-7"}',
      'time: 2026-01-02T00:00:00.000Z',
    ]);
    const network = new ShareLinkError('network', {}, { cause: new TypeError('offline') });
    expect(describeShareLinkError(network, new Date(0))).toBe('stage: network\ncause: TypeError: offline\ntime: 1970-01-01T00:00:00.000Z');
  });
});
