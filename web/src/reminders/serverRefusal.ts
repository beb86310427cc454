import { ApiRequestError } from '../frame/api';

// Statuses that say "not now" rather than "never": an expired session, a time-out, a limit.
const PASSING_CLIENT_STATUSES: ReadonlySet<number> = new Set([401, 408, 429]);

// The server refused the operation itself: sending it again would be refused again.
export function isLastingServerRefusal(error: unknown): error is ApiRequestError {
  return (
    error instanceof ApiRequestError &&
    error.status >= 400 &&
    error.status < 500 &&
    !PASSING_CLIENT_STATUSES.has(error.status)
  );
}
