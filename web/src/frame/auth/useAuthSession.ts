import { useEffect, useSyncExternalStore } from 'react';

import type {
  AuthSessionController,
  AuthSessionOptions,
  AuthSessionState,
} from './authSessionController';
import { pageAuthSession } from './pageAuthSession';
import type { SignInAttempt, SignInResult } from './session';

export interface AuthSessionHook extends AuthSessionState {
  setAuthError(message: string | null): void;
  signInWithProvider(attempt: SignInAttempt): Promise<SignInResult | null>;
  signOutAccount(): Promise<void>;
  invalidateAuthSessionForReauthentication(): void;
}

const NO_SESSION: AuthSessionState = { authSession: null, authReady: false, authError: null };
const noSubscription = () => () => {};

const INERT: Omit<AuthSessionHook, keyof AuthSessionState> = {
  setAuthError: () => {},
  signInWithProvider: async () => null,
  signOutAccount: async () => {},
  invalidateAuthSessionForReauthentication: () => {},
};

// The page's identity session for a screen (its mode is the window's: the authority in the
// main window, a listener in the bridged windows). `steps` are the main window's own steps
// before identity changes and sign-outs. In a window without a session it stays not ready.
// `controller` is the page's own unless a test gives one.
export function useAuthSession(
  steps: Omit<AuthSessionOptions, 'authority'> = {},
  controller: AuthSessionController | null = pageAuthSession(),
): AuthSessionHook {
  const { beforeAnalyticsIdentityChange, beforeSignOut } = steps;
  useEffect(() => {
    controller?.configure({ beforeAnalyticsIdentityChange, beforeSignOut });
  }, [controller, beforeAnalyticsIdentityChange, beforeSignOut]);
  const state = useSyncExternalStore(
    controller?.subscribe ?? noSubscription,
    controller?.getState ?? (() => NO_SESSION),
  );
  if (controller === null) {
    return { ...state, ...INERT };
  }
  return {
    ...state,
    setAuthError: controller.setAuthError,
    signInWithProvider: controller.signInWithProvider,
    signOutAccount: controller.signOutAccount,
    invalidateAuthSessionForReauthentication: controller.invalidateAuthSessionForReauthentication,
  };
}
