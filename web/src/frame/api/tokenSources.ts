import {
  getFirebaseIdToken,
  getFirebaseIdTokenForUid,
  signOutFirebase,
  signOutFirebaseIfUid,
} from './identity';

export interface TokenSource {
  // The current ID token, or null when nobody is signed in.
  getIdToken(forceRefresh: boolean): Promise<string | null>;
  // Called when the back end has ended the session.
  onTokenRevoked?(): Promise<void>;
}

export const sessionTokenSource: TokenSource = {
  getIdToken: (forceRefresh) => getFirebaseIdToken(forceRefresh),
  onTokenRevoked: () => signOutFirebase(),
};

function throwIfAborted(signal: AbortSignal | undefined): void {
  if (signal?.aborted) {
    throw signal.reason instanceof Error
      ? signal.reason
      : new DOMException('The operation was aborted.', 'AbortError');
  }
}

// Tokens for one account's work only: a newer account's token is never sent for it, and an
// aborted piece of work neither gets a token nor signs anybody out.
export function accountTokenSource(uid: string, signal?: AbortSignal): TokenSource {
  return {
    async getIdToken(forceRefresh) {
      throwIfAborted(signal);
      const token = await getFirebaseIdTokenForUid(uid, forceRefresh);
      throwIfAborted(signal);
      return token;
    },
    async onTokenRevoked() {
      if (!signal?.aborted) {
        await signOutFirebaseIfUid(uid);
      }
    },
  };
}
