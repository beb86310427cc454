import { AuthError } from '../../frame/api/errors';

export type SocketErrorCode =
  | 'disconnected'
  | 'token-expired'
  | 'token-revoked'
  | 'invalid-token'
  | 'auth-unavailable'
  | 'not-found'
  | 'unavailable'
  | 'protocol-error'
  | 'slow-consumer';

const RETRYABLE: ReadonlySet<SocketErrorCode> = new Set([
  'disconnected',
  'token-expired',
  'auth-unavailable',
  'unavailable',
  'slow-consumer',
]);

// A subscription ended without its turn's end: the code says why, `ready` whether the back end
// had accepted it.
export class AssistantSocketError extends Error {
  readonly ready: boolean;
  readonly code: SocketErrorCode;

  constructor(code: SocketErrorCode, ready: boolean, options?: ErrorOptions) {
    super('Assistant socket interrupted', options);
    this.name = 'AssistantSocketError';
    this.code = code;
    this.ready = ready;
  }

  get retryable(): boolean {
    return RETRYABLE.has(this.code);
  }
}

// What `streamTurn` fails with: the cursor to resume from and whether trying again may help.
export class AssistantStreamError extends Error {
  readonly cursor: string | null;
  readonly retryable: boolean;

  constructor(cursor: string | null, cause: unknown) {
    super('Assistant stream interrupted', { cause });
    this.name = 'AssistantStreamError';
    this.cursor = cursor;
    this.retryable = !(
      cause instanceof AuthError ||
      (cause instanceof AssistantSocketError && !cause.retryable)
    );
  }
}
