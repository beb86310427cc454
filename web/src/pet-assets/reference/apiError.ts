// The failure of a pet reference or generation request: the back end's error body when it sent
// one, otherwise a code that follows the status.
import { z } from 'zod';

export const PET_API_ERROR_CODES = [
  'photo_rejected',
  'transient_storage',
  'transient_analysis',
  'forbidden',
  'not_found',
  'auth',
  'invalid_request',
  'resource_config_stale',
] as const;

export type PetApiErrorCode = (typeof PET_API_ERROR_CODES)[number];

const errorBody = z.object({
  error: z.object({ code: z.enum(PET_API_ERROR_CODES), message: z.string() }),
});

const looseMessage = z.object({ error: z.object({ message: z.string() }) });

const CODE_BY_STATUS: Readonly<Record<number, PetApiErrorCode>> = {
  400: 'invalid_request',
  401: 'auth',
  403: 'forbidden',
  404: 'not_found',
};

export class PetGenerationApiError extends Error {
  readonly status: number;
  readonly code: PetApiErrorCode | null;

  constructor(status: number, message: string, code: PetApiErrorCode | null) {
    super(message);
    this.name = 'PetGenerationApiError';
    this.status = status;
    this.code = code;
  }

  get transient(): boolean {
    return this.code === 'transient_storage' || this.code === 'transient_analysis';
  }

  get clientError(): boolean {
    return this.status >= 400 && this.status <= 499;
  }

  get staleConfig(): boolean {
    return this.code === 'resource_config_stale';
  }
}

// Built from the status, the status text and the body text of a non-2xx answer.
export function petApiErrorOf(status: number, statusText: string, bodyText: string): PetGenerationApiError {
  let body: unknown = null;
  try {
    body = JSON.parse(bodyText);
  } catch {
    // Not JSON: the status decides.
  }
  const matched = errorBody.safeParse(body);
  if (matched.success) {
    return new PetGenerationApiError(status, matched.data.error.message, matched.data.error.code);
  }
  const loose = looseMessage.safeParse(body);
  const message = loose.success
    ? loose.data.error.message
    : `Request failed: ${status} ${statusText}`.trimEnd();
  return new PetGenerationApiError(status, message, CODE_BY_STATUS[status] ?? null);
}

export function isStaleConfigError(error: unknown): boolean {
  return error instanceof PetGenerationApiError && error.staleConfig;
}
