import { apiBaseUrl } from './baseUrl';
import { DEFAULT_REQUEST_TIMEOUT_MS, startRequestDeadline } from './requestDeadline';

export interface ApiFetchOptions {
  timeoutMs?: number;
  signal?: AbortSignal;
}

// One feature request to base address + path: never from the HTTP cache, aborted by the time
// limit or the caller. A time-out fails with a "TimeoutError", a cancellation with the
// caller's abort reason; other failures pass through.
export async function apiFetch(
  path: string,
  init: RequestInit = {},
  { timeoutMs = DEFAULT_REQUEST_TIMEOUT_MS, signal }: ApiFetchOptions = {},
): Promise<Response> {
  const url = apiBaseUrl() + path;
  const deadline = startRequestDeadline(timeoutMs, signal);
  try {
    return await fetch(url, { ...init, cache: 'no-store', signal: deadline.signal });
  } catch (error) {
    if (deadline.timedOut()) {
      throw new DOMException(`${path} got no answer within ${timeoutMs} ms`, 'TimeoutError');
    }
    if (deadline.cancelled() && signal !== undefined) {
      throw signal.reason ?? error;
    }
    throw error;
  } finally {
    deadline.clear();
  }
}
