import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { apiFetch } from './apiFetch';
import { PET_LIST_REQUEST_TIMEOUT_MS, startRequestDeadline } from './requestDeadline';

// A fetch that answers only when told to, and fails as the browser does when aborted.
function heldFetch() {
  const answers: ((response: Response) => void)[] = [];
  const fetch = vi.fn(
    (_url: string, init: RequestInit) =>
      new Promise<Response>((resolve, reject) => {
        answers.push(resolve);
        init.signal?.addEventListener('abort', () =>
          reject(new DOMException('The user aborted a request.', 'AbortError')),
        );
      }),
  );
  vi.stubGlobal('fetch', fetch);
  return { fetch, answer: (response: Response) => answers.shift()?.(response) };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubEnv('VITE_API_BASE_URL', 'http://127.0.0.1:8787/');
  vi.stubEnv('VITE_BUILD_CHANNEL', 'dev');
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('apiFetch', () => {
  it('sends to the base address without the HTTP cache and clears its timer', async () => {
    const { fetch, answer } = heldFetch();
    const request = apiFetch('/api/pets', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: '{}',
      cache: 'default',
    });
    await vi.advanceTimersByTimeAsync(0);
    const response = new Response('{}', { status: 201 });
    answer(response);
    await expect(request).resolves.toBe(response);
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe('http://127.0.0.1:8787/api/pets');
    expect(init).toMatchObject({ method: 'POST', body: '{}', cache: 'no-store' });
    expect(init.signal?.aborted).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each([
    [undefined, 15_000],
    [PET_LIST_REQUEST_TIMEOUT_MS, 30_000],
  ])('with limit %s gives up after %i ms with a TimeoutError', async (timeoutMs, limit) => {
    heldFetch();
    const outcome = apiFetch('/api/pets', {}, { timeoutMs }).catch((error: unknown) => error);
    let settled = false;
    void outcome.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(limit - 1);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toMatchObject({ name: 'TimeoutError' });
    expect(vi.getTimerCount()).toBe(0);
  });

  it("fails with the caller's reason when the caller aborts", async () => {
    heldFetch();
    const caller = new AbortController();
    const request = apiFetch('/api/pets', {}, { signal: caller.signal });
    const reason = new Error('view closed');
    caller.abort(reason);
    await expect(request).rejects.toBe(reason);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('passes a network failure through', async () => {
    const offline = new TypeError('Failed to fetch');
    vi.stubGlobal('fetch', vi.fn(() => Promise.reject(offline)));
    await expect(apiFetch('/api/pets')).rejects.toBe(offline);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a release build without an https address fails before fetching', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.stubEnv('VITE_BUILD_CHANNEL', 'prod');
    vi.stubEnv('VITE_API_BASE_URL', '');
    const { fetch } = heldFetch();
    await expect(apiFetch('/api/pets')).rejects.toBeInstanceOf(TypeError);
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe('request deadline', () => {
  it('an already aborted caller signal cancels at once', () => {
    const caller = new AbortController();
    caller.abort();
    const deadline = startRequestDeadline(1000, caller.signal);
    expect(deadline.signal.aborted).toBe(true);
    expect(deadline.cancelled()).toBe(true);
    expect(deadline.timedOut()).toBe(false);
    deadline.clear();
  });

  it('after clear neither the timer nor the caller aborts it', () => {
    const caller = new AbortController();
    const deadline = startRequestDeadline(1000, caller.signal);
    deadline.clear();
    vi.advanceTimersByTime(5000);
    caller.abort();
    expect(deadline.signal.aborted).toBe(false);
  });

  it('a time-out is not a cancellation', () => {
    const caller = new AbortController();
    const deadline = startRequestDeadline(1000, caller.signal);
    vi.advanceTimersByTime(1000);
    caller.abort();
    expect([deadline.timedOut(), deadline.cancelled()]).toEqual([true, false]);
  });
});
