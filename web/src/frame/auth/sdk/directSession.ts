// The session operations on the SDK itself, as the main window and the windows outside the
// session bridge run them.
import { onAuthStateChanged, signOut } from 'firebase/auth';

import { type AuthSession, sessionOf } from '../session';
import { isFirebaseAuthConfigured } from '../settings';
import { ensurePersistence, firebaseAuthCreated, getFirebaseAuth } from './firebaseAuth';

async function readyAuth() {
  const auth = getFirebaseAuth();
  await ensurePersistence(auth);
  await auth.authStateReady();
  return auth;
}

export async function getIdToken(forceRefresh = false): Promise<string | null> {
  const auth = await readyAuth();
  return auth.currentUser === null ? null : auth.currentUser.getIdToken(forceRefresh);
}

// Null unless `uid` is signed in both before and after the token was fetched.
export async function getIdTokenForUid(uid: string, forceRefresh = false): Promise<string | null> {
  const auth = await readyAuth();
  const user = auth.currentUser;
  if (user === null || user.uid !== uid) {
    return null;
  }
  const token = await user.getIdToken(forceRefresh);
  return auth.currentUser?.uid === uid ? token : null;
}

export async function signOutFirebase(): Promise<void> {
  if (!firebaseAuthCreated() && !isFirebaseAuthConfigured()) {
    return;
  }
  const auth = getFirebaseAuth();
  await ensurePersistence(auth);
  await signOut(auth);
}

export async function signOutFirebaseIfUid(uid: string): Promise<void> {
  const auth = await readyAuth();
  if (auth.currentUser?.uid === uid) {
    await signOut(auth);
  }
}

// Reports the session of every auth state, or null; a build without the settings is signed
// out for good.
export function subscribeFirebaseAuth(callback: (session: AuthSession | null) => void): () => void {
  if (!isFirebaseAuthConfigured()) {
    callback(null);
    return () => {};
  }
  const auth = getFirebaseAuth();
  ensurePersistence(auth).catch((error: unknown) => {
    console.error('Firebase auth persistence failed:', error);
    callback(null);
  });
  return onAuthStateChanged(auth, (user) => callback(user === null ? null : sessionOf(user)));
}
