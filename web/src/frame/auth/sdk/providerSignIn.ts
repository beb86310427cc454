// Sign-in with a provider: the native browser step, then the identity service with the
// provider's credential.
import {
  type AuthCredential,
  FacebookAuthProvider,
  getAdditionalUserInfo,
  GoogleAuthProvider,
  OAuthProvider,
  signInWithCredential,
  updateProfile,
  type User,
} from 'firebase/auth';

import { FirebaseAuthFlowError } from '../errors';
import { cancelOtherOAuthPolls, type NativeCredential, runNativeSignIn } from '../nativeSignIn';
import { type AccountStatus, type AuthProvider, type SignInResult, sessionOf } from '../session';
import { signInAnalytics } from '../signInAnalytics';
import { markSuperpowersDiscoverySeen } from '../superpowersDiscovery';
import { ensurePersistence, getFirebaseAuth } from './firebaseAuth';

const APPLE_PROVIDER_ID = 'apple.com';

export interface ProviderSignInOptions {
  // Run the browser flow even when an account is signed in.
  readonly forceReauth?: boolean;
  readonly onBrowserReturned?: () => void;
}

// Inside the application every page gets its window's bridge object.
function insideDesktopApplication(): boolean {
  return typeof window !== 'undefined' && window.__zorlanBridge !== undefined;
}

function credentialOf(native: NativeCredential): AuthCredential {
  switch (native.provider) {
    case 'google':
      if (native.idToken === undefined || native.idToken === '') {
        throw new FirebaseAuthFlowError('google-credential-missing');
      }
      return GoogleAuthProvider.credential(native.idToken, native.accessToken);
    case 'facebook':
      return FacebookAuthProvider.credential(native.accessToken);
    case 'apple':
      return new OAuthProvider(APPLE_PROVIDER_ID).credential({
        idToken: native.idToken,
        rawNonce: native.rawNonce,
      });
  }
}

// The name Apple hands over once, on the first sign-in: first and last name, trimmed, joined
// by one blank. Null when there is none or it cannot be read.
export function appleDisplayName(userText: string): string | null {
  try {
    const user: unknown = JSON.parse(userText);
    const name: unknown = (user as { name?: unknown } | null)?.name;
    const part = (key: 'firstName' | 'lastName') => {
      const value: unknown = (name as Record<string, unknown> | null | undefined)?.[key];
      return typeof value === 'string' ? value.trim() : '';
    };
    const joined = [part('firstName'), part('lastName')].filter((piece) => piece !== '').join(' ');
    return joined === '' ? null : joined;
  } catch {
    return null;
  }
}

async function applyAppleDisplayName(user: User, userText: string | null): Promise<void> {
  if (userText === null || user.displayName) {
    return;
  }
  const displayName = appleDisplayName(userText);
  if (displayName === null) {
    return;
  }
  try {
    await updateProfile(user, { displayName });
  } catch (error) {
    console.warn('Failed to apply Apple displayName:', error);
  }
}

function accountStatus(isNewUser: boolean | undefined): AccountStatus {
  if (isNewUser === undefined) {
    return 'unknown';
  }
  return isNewUser ? 'new' : 'existing';
}

// Signs in with the provider through the system browser. Resolves to null when a newer
// sign-in superseded this one.
export async function signInWithFirebaseProvider(
  provider: AuthProvider,
  options: ProviderSignInOptions = {},
): Promise<SignInResult | null> {
  const auth = getFirebaseAuth();
  await ensurePersistence(auth);
  await auth.authStateReady();
  if (auth.currentUser !== null && options.forceReauth !== true) {
    return { session: sessionOf(auth.currentUser), account: 'reused_session' };
  }
  // Decided by the bridge's presence, not by the text of whatever failed without it.
  if (!insideDesktopApplication()) {
    throw new FirebaseAuthFlowError('desktop-required');
  }
  const native = await runNativeSignIn(provider, options.onBrowserReturned);
  if (native === null) {
    return null;
  }
  const signedIn = await signInWithCredential(auth, credentialOf(native));
  if (native.provider !== 'apple') {
    cancelOtherOAuthPolls(native.provider);
  }
  const account = accountStatus(getAdditionalUserInfo(signedIn)?.isNewUser);
  const { user } = signedIn;
  if (account === 'new') {
    markSuperpowersDiscoverySeen(user.uid);
    signInAnalytics().track('registration_completed', { user_id: user.uid, provider });
  }
  if (native.provider === 'apple') {
    await applyAppleDisplayName(user, native.user);
    cancelOtherOAuthPolls('apple');
  }
  return { session: sessionOf(user), account };
}

