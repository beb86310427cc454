import { currentTranslations } from '../i18n';
import { AuthError, TokenRejectedError } from './errors';
import type { TokenSource } from './tokenSources';

// Performs one request with "Authorization: Bearer <token>" and returns its response.
export type SendWithToken = (token: string) => Promise<Response>;

// The refusal code of a 401 answer, read from a copy of its body.
async function refusalCode(response: Response): Promise<string | null> {
  try {
    const body: unknown = JSON.parse(await response.clone().text());
    const error: unknown =
      typeof body === 'object' && body !== null ? (body as { error?: unknown }).error : undefined;
    const message: unknown =
      typeof error === 'object' && error !== null
        ? (error as { message?: unknown }).message
        : undefined;
    return typeof message === 'string' ? message : null;
  } catch (error) {
    console.warn('[auth] failed to read 401 body, status:', response.status, error);
    return null;
  }
}

async function endSession(source: TokenSource): Promise<void> {
  if (source.onTokenRevoked === undefined) {
    return;
  }
  try {
    await source.onTokenRevoked();
  } catch (error) {
    console.error('[auth] onTokenRevoked failed — user may be in inconsistent state:', error);
  }
}

async function refusalError(
  source: TokenSource,
  rejection: TokenRejectedError,
): Promise<AuthError> {
  const texts = currentTranslations().documentNetwork;
  switch (rejection.code) {
    case 'token-revoked':
      await endSession(source);
      return new AuthError('revoked', texts.sessionEnded(), { cause: rejection });
    case 'token-expired':
      await endSession(source);
      return new AuthError('revoked', texts.sessionExpired(), { cause: rejection });
    default:
      return new AuthError('invalid', rejection.code ?? texts.authenticationFailed(), {
        cause: rejection,
      });
  }
}

// Sends with the source's token; an expired token gets one forced refresh and one retry.
// Answers other than 401 go back to the caller unchanged, as do network and abort errors.
export async function authorizedFetch(source: TokenSource, send: SendWithToken): Promise<Response> {
  const token = await source.getIdToken(false);
  if (token === null) {
    throw new AuthError('missing', currentTranslations().documentNetwork.signInRequired());
  }
  const first = await send(token);
  if (first.status !== 401) {
    return first;
  }
  const rejection = new TokenRejectedError(await refusalCode(first));
  if (rejection.code !== 'token-expired') {
    throw await refusalError(source, rejection);
  }
  const refreshed = await source.getIdToken(true);
  if (refreshed === null) {
    await endSession(source);
    throw new AuthError('revoked', currentTranslations().documentNetwork.refreshSessionExpired(), {
      cause: rejection,
    });
  }
  const second = await send(refreshed);
  if (second.status !== 401) {
    return second;
  }
  throw await refusalError(source, new TokenRejectedError(await refusalCode(second)));
}
