// The fields of "onboarding_flow_failed": where the flow failed and what the user can do.
import { ApiRequestError, AuthError } from '../frame/api/errors';

export type OnboardingBranch = 'adopt' | 'invite';
export type OnboardingEntry = 'onboarding' | 'homepage';
export type OnboardingStage =
  | 'catalog_load'
  | 'prepare_certificate'
  | 'prepare_move_in_registration'
  | 'adopt';

export interface OnboardingFailureFields {
  branch: OnboardingBranch;
  entry: OnboardingEntry;
  stage: OnboardingStage;
  http_status: number | null;
  reason: string;
  recovery: 'sign_in_required' | 'retry_available' | 'none';
}

// An answer of the back end that did not pass its check.
export class InvalidAnswerError extends Error {
  constructor(message: string, options?: ErrorOptions) {
    super(message, options);
    this.name = 'InvalidAnswerError';
  }
}

function statusOf(error: unknown): number | null {
  if (error instanceof ApiRequestError) {
    return error.status;
  }
  if (typeof error === 'object' && error !== null && 'status' in error) {
    const status: unknown = (error as { status: unknown }).status;
    if (typeof status === 'number' && Number.isInteger(status)) {
      return status;
    }
  }
  return null;
}

function isAbort(error: unknown): boolean {
  return (
    typeof error === 'object' &&
    error !== null &&
    'name' in error &&
    ((error as { name: unknown }).name === 'AbortError' ||
      (error as { name: unknown }).name === 'TimeoutError')
  );
}

type Outcome = Pick<OnboardingFailureFields, 'http_status' | 'reason' | 'recovery'>;

function outcomeOf(error: unknown): Outcome {
  if (error instanceof AuthError) {
    return {
      http_status: error.code === 'missing' ? null : 401,
      reason: `auth_${error.code}`,
      recovery: 'sign_in_required',
    };
  }
  const status = statusOf(error);
  if (status !== null) {
    const message = error instanceof Error ? error.message : '';
    if (status === 409 && message === 'resident id unavailable') {
      return { http_status: 409, reason: 'resident_id_unavailable', recovery: 'retry_available' };
    }
    if (status === 408) {
      return { http_status: 408, reason: 'timeout', recovery: 'retry_available' };
    }
    if (status === 429) {
      return { http_status: 429, reason: 'rate_limited', recovery: 'retry_available' };
    }
    if (status >= 500) {
      return { http_status: status, reason: 'server_5xx', recovery: 'retry_available' };
    }
    return { http_status: status, reason: 'client_4xx', recovery: 'none' };
  }
  if (isAbort(error)) {
    return { http_status: null, reason: 'timeout', recovery: 'retry_available' };
  }
  if (error instanceof TypeError) {
    return { http_status: null, reason: 'network', recovery: 'retry_available' };
  }
  if (error instanceof InvalidAnswerError) {
    return { http_status: null, reason: 'invalid_response', recovery: 'none' };
  }
  return { http_status: null, reason: 'unknown', recovery: 'none' };
}

export function onboardingFailureFields(
  error: unknown,
  where: { branch: OnboardingBranch; entry: OnboardingEntry; stage: OnboardingStage },
): OnboardingFailureFields {
  return { branch: where.branch, entry: where.entry, stage: where.stage, ...outcomeOf(error) };
}
