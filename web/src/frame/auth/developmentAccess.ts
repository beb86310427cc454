// What development builds put within the console's reach (the end-to-end tests drive sign-in
// through it; there is no sign-in screen yet).
import type { AuthSessionState } from './authSessionController';
import { getFirebaseIdToken, getFirebaseIdTokenForUid, sessionBridgeClient } from './identity';
import { pageAuthSession } from './pageAuthSession';
import type { AuthProvider, SignInResult } from './session';

export interface AuthDevelopmentAccess {
  // Signs in through the page's session as a sign-in screen would.
  signIn(provider: AuthProvider): Promise<{ result: SignInResult | null; error: string | null }>;
  signOut(): Promise<{ error: string | null }>;
  session(): AuthSessionState | null;
  token(forceRefresh?: boolean): Promise<string | null>;
  tokenForUid(uid: string, forceRefresh?: boolean): Promise<string | null>;
}

export interface SessionBridgeDevelopmentAccess {
  // This window's bridged label, or null outside the bridged windows.
  label(): string | null;
  requestSession(): Promise<void>;
  requestToken(forceRefresh?: boolean, expectedUid?: string): Promise<string | null>;
  requestSignOut(expectedUid?: string): Promise<void>;
  lastLearnedUid(): string | null | undefined;
}

function session() {
  const controller = pageAuthSession();
  if (controller === null) {
    throw new Error('this window has no identity session');
  }
  return controller;
}

function client() {
  const bridged = sessionBridgeClient();
  if (bridged === null) {
    throw new Error('this window does not use the session bridge');
  }
  return bridged;
}

export const authDevelopmentAccess: AuthDevelopmentAccess = {
  async signIn(provider) {
    const controller = session();
    const result = await controller.signInWithProvider({
      entry: 'development-console',
      provider,
      attempt_id: crypto.randomUUID(),
    });
    return { result, error: controller.getState().authError };
  },
  async signOut() {
    const controller = session();
    await controller.signOutAccount();
    return { error: controller.getState().authError };
  },
  session: () => pageAuthSession()?.getState() ?? null,
  token: (forceRefresh = false) => getFirebaseIdToken(forceRefresh),
  tokenForUid: (uid, forceRefresh = false) => getFirebaseIdTokenForUid(uid, forceRefresh),
};

export const sessionBridgeDevelopmentAccess: SessionBridgeDevelopmentAccess = {
  label: () => sessionBridgeClient()?.label ?? null,
  requestSession: () => client().requestSession(),
  requestToken: (forceRefresh = false, expectedUid) =>
    client().requestToken(forceRefresh, expectedUid),
  requestSignOut: (expectedUid) => client().requestSignOut(expectedUid),
  lastLearnedUid: () => client().lastLearnedUid(),
};
