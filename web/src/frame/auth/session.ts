// The signed-in account as the interface sees it, and the sign-in providers.
import type { BridgedSession } from '../session-bridge';

export type AuthSession = BridgedSession;

export type AuthProvider = 'google' | 'facebook' | 'apple';

export type AccountStatus = 'new' | 'existing' | 'unknown' | 'reused_session';

export interface SignInResult {
  readonly session: AuthSession;
  readonly account: AccountStatus;
}

// The screens' attempt: where the user started, the provider and a fresh UUID.
export interface SignInAttempt {
  readonly entry: string;
  readonly provider: AuthProvider;
  readonly attempt_id: string;
}

export function providerLabel(provider: string): string {
  switch (provider) {
    case 'facebook':
      return 'Facebook';
    case 'apple':
      return 'Apple';
    default:
      return 'Google';
  }
}

// The fields of the identity SDK's user that the session copies.
export interface SessionSource {
  readonly uid: string;
  readonly displayName: string | null;
  readonly email: string | null;
  readonly photoURL: string | null;
}

export function sessionOf(user: SessionSource): AuthSession {
  return {
    uid: user.uid,
    displayName: user.displayName,
    email: user.email,
    photoUrl: user.photoURL,
  };
}
