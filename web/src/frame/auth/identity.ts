// The identity session's operations, routed by window: the bridged windows borrow the main
// window's session; every other window uses the SDK itself.
import { type IdentityProvider, setIdentityProvider } from '../api/identity';
import {
  bridgedLabelOf,
  createSessionBridgeClient,
  type SessionBridgeClient,
} from '../session-bridge';
import { loadIdentitySdk } from './loadSdk';
import type { AuthSession } from './session';
import { isFirebaseAuthConfigured } from './settings';

let pageClient: SessionBridgeClient | null = null;

// This page's session bridge client, or null outside the bridged windows.
export function sessionBridgeClient(): SessionBridgeClient | null {
  const label = bridgedLabelOf(window.location.search);
  if (label === null) {
    return null;
  }
  if (pageClient?.label !== label) {
    pageClient = createSessionBridgeClient(label);
  }
  return pageClient;
}

export async function getFirebaseIdToken(forceRefresh = false): Promise<string | null> {
  const client = sessionBridgeClient();
  if (client !== null) {
    return client.requestToken(forceRefresh);
  }
  return (await loadIdentitySdk()).getIdToken(forceRefresh);
}

export async function getFirebaseIdTokenForUid(
  uid: string,
  forceRefresh = false,
): Promise<string | null> {
  const client = sessionBridgeClient();
  if (client !== null) {
    return client.requestToken(forceRefresh, uid);
  }
  return (await loadIdentitySdk()).getIdTokenForUid(uid, forceRefresh);
}

export async function signOutFirebase(): Promise<void> {
  const client = sessionBridgeClient();
  if (client !== null) {
    return client.requestSignOut();
  }
  if (!isFirebaseAuthConfigured()) {
    // Without the settings the SDK was never set up in this window: nobody to sign out.
    return;
  }
  return (await loadIdentitySdk()).signOutFirebase();
}

export async function signOutFirebaseIfUid(uid: string): Promise<void> {
  const client = sessionBridgeClient();
  if (client !== null) {
    return client.requestSignOut(uid);
  }
  return (await loadIdentitySdk()).signOutFirebaseIfUid(uid);
}

// The SDK's auth states as sessions. Unsubscribing before the SDK arrived registers nothing.
export function subscribeFirebaseAuth(callback: (session: AuthSession | null) => void): () => void {
  if (!isFirebaseAuthConfigured()) {
    callback(null);
    return () => {};
  }
  let unsubscribe: (() => void) | null = null;
  let cancelled = false;
  loadIdentitySdk().then(
    (sdk) => {
      if (!cancelled) {
        unsubscribe = sdk.subscribeFirebaseAuth(callback);
      }
    },
    (error: unknown) => {
      console.error('[auth] failed to load the identity SDK', error);
      callback(null);
    },
  );
  return () => {
    cancelled = true;
    unsubscribe?.();
  };
}

export const firebaseIdentity: IdentityProvider = {
  getIdToken: getFirebaseIdToken,
  getIdTokenForUid: getFirebaseIdTokenForUid,
  signOut: signOutFirebase,
  signOutIfUid: signOutFirebaseIfUid,
};

// The back-end client's tokens come from here from the moment this module is loaded.
setIdentityProvider(firebaseIdentity);
