export type AuthErrorCode = 'missing' | 'revoked' | 'invalid';

// The request could not be authenticated: nobody signed in, the session ended, or the back
// end refused the token.
export class AuthError extends Error {
  readonly code: AuthErrorCode;

  constructor(code: AuthErrorCode, message: string, options?: ErrorOptions) {
    super(message, options);
    this.name = 'AuthError';
    this.code = code;
  }
}

// A 401 answer with its refusal code ("token-expired", "token-revoked", ...) or null.
export class TokenRejectedError extends Error {
  readonly code: string | null;

  constructor(code: string | null) {
    super('Authentication rejected');
    this.name = 'TokenRejectedError';
    this.code = code;
  }
}

// A non-success answer of a feature request.
export class ApiRequestError extends Error {
  readonly status: number;

  constructor(status: number, message: string) {
    super(message);
    this.name = 'ApiRequestError';
    this.status = status;
  }
}
