import { describe, expect, it } from 'vitest';

import { ApiRequestError, AuthError } from '../frame/api/errors';
import { InvalidAnswerError, onboardingFailureFields } from './failureFields';

const where = { branch: 'adopt', entry: 'onboarding', stage: 'prepare_certificate' } as const;

describe('onboarding failure fields', () => {
  it.each([
    ['missing sign-in', new AuthError('missing', 'x'), null, 'auth_missing', 'sign_in_required'],
    ['revoked session', new AuthError('revoked', 'x'), 401, 'auth_revoked', 'sign_in_required'],
    ['refused token', new AuthError('invalid', 'x'), 401, 'auth_invalid', 'sign_in_required'],
    ['resident id unavailable', new ApiRequestError(409, 'resident id unavailable'), 409, 'resident_id_unavailable', 'retry_available'],
    ['another conflict', new ApiRequestError(409, 'taken'), 409, 'client_4xx', 'none'],
    ['time-out status', new ApiRequestError(408, 'x'), 408, 'timeout', 'retry_available'],
    ['rate limit', new ApiRequestError(429, 'x'), 429, 'rate_limited', 'retry_available'],
    ['server error', new ApiRequestError(503, 'x'), 503, 'server_5xx', 'retry_available'],
    ['exactly 500', new ApiRequestError(500, 'x'), 500, 'server_5xx', 'retry_available'],
    ['client error', new ApiRequestError(404, 'x'), 404, 'client_4xx', 'none'],
    ['plain object with a status', { status: 502 }, 502, 'server_5xx', 'retry_available'],
    ['non-integer status', { status: 502.5 }, null, 'unknown', 'none'],
    ['aborted request', new DOMException('stop', 'AbortError'), null, 'timeout', 'retry_available'],
    ['request deadline', new DOMException('late', 'TimeoutError'), null, 'timeout', 'retry_available'],
    ['network failure', new TypeError('Failed to fetch'), null, 'network', 'retry_available'],
    ['answer failing its check', new InvalidAnswerError('bad'), null, 'invalid_response', 'none'],
    ['anything else', new Error('boom'), null, 'unknown', 'none'],
    ['a thrown text', 'boom', null, 'unknown', 'none'],
  ])('%s', (_, error, status, reason, recovery) => {
    expect(onboardingFailureFields(error, where)).toEqual({
      ...where,
      http_status: status,
      reason,
      recovery,
    });
  });
});
