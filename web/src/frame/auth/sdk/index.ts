// The identity SDK's side of the auth module, loaded on first use: only the windows that
// hold or use the signed-in state directly fetch it.
export { getFirebaseAuth } from './firebaseAuth';
export {
  getIdToken,
  getIdTokenForUid,
  signOutFirebase,
  signOutFirebaseIfUid,
  subscribeFirebaseAuth,
} from './directSession';
export {
  appleDisplayName,
  type ProviderSignInOptions,
  signInWithFirebaseProvider,
} from './providerSignIn';
