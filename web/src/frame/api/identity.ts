// The identity session's operations as the back-end client needs them. The sign-in module
// installs the real provider; until then nobody is signed in.
export interface IdentityProvider {
  getIdToken(forceRefresh: boolean): Promise<string | null>;
  // Null when the signed-in account is not `uid`.
  getIdTokenForUid(uid: string, forceRefresh: boolean): Promise<string | null>;
  signOut(): Promise<void>;
  signOutIfUid(uid: string): Promise<void>;
}

export const signedOutIdentity: IdentityProvider = {
  getIdToken: async () => null,
  getIdTokenForUid: async () => null,
  signOut: async () => {},
  signOutIfUid: async () => {},
};

let provider: IdentityProvider = signedOutIdentity;

// Installs the provider; null puts back the signed-out one.
export function setIdentityProvider(next: IdentityProvider | null): void {
  provider = next ?? signedOutIdentity;
}

export function getFirebaseIdToken(forceRefresh = false): Promise<string | null> {
  return provider.getIdToken(forceRefresh);
}

export function getFirebaseIdTokenForUid(
  uid: string,
  forceRefresh = false,
): Promise<string | null> {
  return provider.getIdTokenForUid(uid, forceRefresh);
}

export function signOutFirebase(): Promise<void> {
  return provider.signOut();
}

export function signOutFirebaseIfUid(uid: string): Promise<void> {
  return provider.signOutIfUid(uid);
}
