// The authenticated-call wrapper for work that is not one fetch (the turn stream): a
// "token-expired" refusal forces a fresh identity token and runs the work once more; any other
// refusal ends the session.
import { AuthError, TokenRejectedError } from '../../frame/api/errors';
import type { TokenSource } from '../../frame/api/tokenSources';

async function endSession(source: TokenSource): Promise<void> {
  try {
    await source.onTokenRevoked?.();
  } catch (error) {
    console.error('[auth] onTokenRevoked failed — user may be in inconsistent state:', error);
  }
}

export async function authorizedCall<T>(source: TokenSource, run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (error) {
    if (!(error instanceof TokenRejectedError)) {
      throw error;
    }
    if (error.code === 'token-expired' && (await source.getIdToken(true)) !== null) {
      try {
        return await run();
      } catch (again) {
        if (!(again instanceof TokenRejectedError)) {
          throw again;
        }
        await endSession(source);
        throw new AuthError('revoked', again.code ?? 'token rejected', { cause: again });
      }
    }
    await endSession(source);
    throw new AuthError(error.code === 'invalid-token' ? 'invalid' : 'revoked', error.code ?? 'token rejected', {
      cause: error,
    });
  }
}
