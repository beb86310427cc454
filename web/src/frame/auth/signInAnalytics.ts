// What sign-in needs from analytics. Analytics is not built yet: until it installs itself
// here nothing is tracked and no analytics user exists.
import type { AuthSession } from './session';

export interface SignInAnalytics {
  track(event: string, properties: Readonly<Record<string, unknown>>): void;
  isAnalyticsReady(): boolean;
  // The analytics user id when it is a non-empty text, else null.
  getAnalyticsUserId(): string | null;
  identifyAnalyticsUser(session: AuthSession): void;
  resetAnalyticsUser(): void;
}

export const absentSignInAnalytics: SignInAnalytics = {
  track: () => {},
  isAnalyticsReady: () => false,
  getAnalyticsUserId: () => null,
  identifyAnalyticsUser: () => {},
  resetAnalyticsUser: () => {},
};

let analytics: SignInAnalytics = absentSignInAnalytics;

export function signInAnalytics(): SignInAnalytics {
  return analytics;
}

// Null puts back the absent one.
export function setSignInAnalytics(next: SignInAnalytics | null): void {
  analytics = next ?? absentSignInAnalytics;
}
