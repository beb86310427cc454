// Sign-in and the identity session. Loading this module makes it the back-end client's
// source of ID tokens.
import type { Auth } from 'firebase/auth';

import { loadIdentitySdk } from './loadSdk';
import type { ProviderSignInOptions } from './sdk';
import type { AuthProvider, SignInResult } from './session';

export {
  claimAccountDeletionSurvey,
  confirmAccountDeletion,
  deleteAccount,
  purgeAccountLocalData,
  type AccountDeletionSteps,
} from './accountDeletion';
export { firebaseAuthLocale, setFirebaseAuthLocale } from './authLocale';
export {
  AuthSessionController,
  type AuthSessionOptions,
  type AuthSessionServices,
  type AuthSessionState,
  SESSION_REQUEST_DELAYS_MS,
} from './authSessionController';
export { FirebaseAuthFlowError, type FirebaseAuthFlowCode, ProviderSignInError } from './errors';
export {
  getFirebaseIdToken,
  getFirebaseIdTokenForUid,
  sessionBridgeClient,
  signOutFirebase,
  signOutFirebaseIfUid,
  subscribeFirebaseAuth,
} from './identity';
export { cancelBrowserSignIn } from './nativeSignIn';
export { pageAuthSession, startWindowAuthSession } from './pageAuthSession';
export {
  type AccountStatus,
  type AuthProvider,
  type AuthSession,
  providerLabel,
  type SignInAttempt,
  type SignInResult,
} from './session';
export {
  absentSignInAnalytics,
  type SignInAnalytics,
  setSignInAnalytics,
} from './signInAnalytics';
export { NATIVE_SIGN_IN_TEXTS, signInErrorMessage } from './signInErrorMessage';
export {
  FIREBASE_CONFIG_KEYS,
  isFirebaseAuthConfigured,
  missingFirebaseConfigKeys,
} from './settings';
export {
  isSuperpowersDiscoverySeen,
  subscribeSuperpowersDiscoverySeen,
} from './superpowersDiscovery';
export { type AuthSessionHook, useAuthSession } from './useAuthSession';

// The SDK's auth object of this page, created on first use (the SDK is fetched first).
export async function getFirebaseAuth(): Promise<Auth> {
  return (await loadIdentitySdk()).getFirebaseAuth();
}

export async function signInWithFirebaseProvider(
  provider: AuthProvider,
  options: ProviderSignInOptions = {},
): Promise<SignInResult | null> {
  return (await loadIdentitySdk()).signInWithFirebaseProvider(provider, options);
}
