// One window's identity session: the state the screens show and the actions they take. The
// main window is the authority (it follows the SDK and lends the session to the bridged
// windows); a bridged window listens to the main window and reloads when the account changes.
import { errorText } from '../bridge';
import { currentLocale, currentTranslations } from '../i18n';
import { broadcastSession, serveSessionBridge, type SessionBridgeClient } from '../session-bridge';
import { ProviderSignInError } from './errors';
import {
  getFirebaseIdToken,
  getFirebaseIdTokenForUid,
  sessionBridgeClient,
  signOutFirebase,
  signOutFirebaseIfUid,
  subscribeFirebaseAuth,
} from './identity';
import { loadIdentitySdk } from './loadSdk';
import type { AccountStatus, AuthSession, SignInAttempt, SignInResult } from './session';
import { type SignInAnalytics, signInAnalytics } from './signInAnalytics';
import { signInErrorMessage } from './signInErrorMessage';
import type { ProviderSignInOptions } from './sdk';

export interface AuthSessionState {
  readonly authSession: AuthSession | null;
  // False until the first session value is known.
  readonly authReady: boolean;
  readonly authError: string | null;
}

export interface AuthSessionOptions {
  // The main window's mode; the bridged windows listen.
  readonly authority: boolean;
  // Runs before the analytics user changes (the heartbeat records the change).
  readonly beforeAnalyticsIdentityChange?: (uid: string | null) => unknown;
  // Runs before every sign-out (the main window closes the Ask window).
  readonly beforeSignOut?: () => unknown;
}

// What the session needs from the rest of the page; the real ones by default.
export interface AuthSessionServices {
  subscribe(callback: (session: AuthSession | null) => void): () => void;
  signIn(
    provider: SignInAttempt['provider'],
    options: ProviderSignInOptions,
  ): Promise<SignInResult | null>;
  signOut(): Promise<void>;
  signOutIfUid(uid: string): Promise<void>;
  getIdToken(forceRefresh: boolean): Promise<string | null>;
  getIdTokenForUid(uid: string, forceRefresh: boolean): Promise<string | null>;
  // The page's session bridge client; null outside the bridged windows.
  bridgeClient(): SessionBridgeClient | null;
  analytics(): SignInAnalytics;
  reload(): void;
}

export const pageAuthSessionServices: AuthSessionServices = {
  subscribe: subscribeFirebaseAuth,
  signIn: async (provider, options) =>
    (await loadIdentitySdk()).signInWithFirebaseProvider(provider, options),
  signOut: signOutFirebase,
  signOutIfUid: signOutFirebaseIfUid,
  getIdToken: getFirebaseIdToken,
  getIdTokenForUid: getFirebaseIdTokenForUid,
  bridgeClient: sessionBridgeClient,
  analytics: signInAnalytics,
  reload: () => window.location.reload(),
};

// Bridged windows ask for the session at these times until a broadcast arrives.
export const SESSION_REQUEST_DELAYS_MS = [0, 250, 1_000, 3_000] as const;

const FINISHED_OUTCOME: Readonly<Record<AccountStatus, string>> = {
  new: 'registered',
  existing: 'signed_in',
  unknown: 'account_status_unknown',
  reused_session: 'session_reused',
};

export class AuthSessionController {
  private state: AuthSessionState = { authSession: null, authReady: false, authError: null };
  private readonly listeners = new Set<() => void>();
  private readonly stops: (() => void)[] = [];
  private stopped = false;
  private reauthenticationPending = false;
  // The session as lent to the other windows; undefined until the auth state is known.
  private current: AuthSession | null | undefined;
  private firstBroadcastSeen = false;
  private reloading = false;
  // The uid the analytics identity was last set for; undefined before the first.
  private analyticsUid: string | null | undefined;
  // The uid last handed to beforeAnalyticsIdentityChange; undefined before the first.
  private reportedUid: string | null | undefined;
  private readonly awaitingIdentityCheck: { attempt: SignInAttempt; uid: string }[] = [];
  private identityWork: Promise<void> = Promise.resolve();

  constructor(
    private options: AuthSessionOptions,
    private readonly services: AuthSessionServices = pageAuthSessionServices,
  ) {}

  getState = (): AuthSessionState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  // The screens' steps around identity changes and sign-outs; the mode stays.
  configure(steps: Omit<AuthSessionOptions, 'authority'>): void {
    const hookAdded =
      steps.beforeAnalyticsIdentityChange !== undefined &&
      steps.beforeAnalyticsIdentityChange !== this.options.beforeAnalyticsIdentityChange;
    this.options = { ...this.options, ...steps };
    // A screen may configure its steps after the session became known: its identity step then
    // still hears the current uid.
    if (hookAdded) {
      this.scheduleIdentityWork();
    }
  }

  get authority(): boolean {
    return this.options.authority;
  }

  async start(): Promise<void> {
    if (this.options.authority) {
      await this.startAuthority();
    } else {
      await this.startListener();
    }
  }

  stop(): void {
    this.stopped = true;
    this.stops.splice(0).forEach((stop) => stop());
  }

  setAuthError = (authError: string | null): void => {
    this.update({ authError });
  };

  signInWithProvider = async (attempt: SignInAttempt): Promise<SignInResult | null> => {
    this.update({ authError: null });
    const analytics = this.services.analytics();
    const pending = this.reauthenticationPending;
    let result: SignInResult | null;
    try {
      result = await this.services.signIn(attempt.provider, {
        forceReauth: pending,
        onBrowserReturned: () => analytics.track('sign_in_browser_returned', { ...attempt }),
      });
    } catch (error) {
      const outcome = error instanceof ProviderSignInError ? error.outcome : 'failed';
      analytics.track('sign_in_attempt_finished', { ...attempt, outcome });
      this.update({ authError: signInErrorMessage(error, currentLocale(), currentTranslations()) });
      return null;
    }
    if (result === null) {
      analytics.track('sign_in_attempt_finished', { ...attempt, outcome: 'superseded' });
      return null;
    }
    const { session } = result;
    analytics.track('sign_in_attempt_finished', {
      ...attempt,
      outcome: FINISHED_OUTCOME[result.account],
      uid: session.uid,
    });
    this.awaitingIdentityCheck.push({ attempt, uid: session.uid });
    this.reauthenticationPending = false;
    this.current = session;
    this.update({ authSession: session });
    this.scheduleIdentityWork();
    if (this.options.authority && pending) {
      this.broadcast(session);
    }
    return result;
  };

  signOutAccount = async (): Promise<void> => {
    this.update({ authError: null });
    try {
      await this.options.beforeSignOut?.();
      await this.services.signOut();
      this.reauthenticationPending = false;
      this.current = null;
      this.update({ authSession: null });
    } catch (error) {
      this.update({ authError: error instanceof Error ? error.message : errorText(error) });
    }
  };

  // Hides the account from every window until the next sign-in, which then runs the browser
  // step although the SDK still holds the user.
  invalidateAuthSessionForReauthentication = (): void => {
    this.reauthenticationPending = true;
    this.current = null;
    this.update({ authSession: null });
    if (this.options.authority) {
      this.broadcast(null);
    }
  };

  private async startAuthority(): Promise<void> {
    this.stops.push(this.services.subscribe((session) => this.onAuthState(session)));
    try {
      const stopServing = await serveSessionBridge({
        getIdToken: (forceRefresh) => this.services.getIdToken(forceRefresh),
        getIdTokenForUid: (uid, forceRefresh) => this.services.getIdTokenForUid(uid, forceRefresh),
        getSession: () => this.current,
        signOut: async () => {
          await this.options.beforeSignOut?.();
          await this.services.signOut();
        },
        signOutIfUid: async (uid) => {
          if (this.current?.uid !== uid) {
            return;
          }
          await this.options.beforeSignOut?.();
          await this.services.signOutIfUid(uid);
        },
      });
      if (this.stopped) {
        stopServing();
      } else {
        this.stops.push(stopServing);
      }
    } catch (error) {
      console.error('[auth bridge] authority listener setup failed', error);
      this.update({ authError: error instanceof Error ? error.message : errorText(error) });
    }
  }

  private onAuthState(session: AuthSession | null): void {
    if (session === null || !this.reauthenticationPending) {
      this.current = session;
      this.update({ authSession: session, authReady: true });
      this.broadcast(session);
    } else {
      this.current = null;
      this.update({ authReady: true });
      this.broadcast(null);
    }
  }

  private broadcast(session: AuthSession | null): void {
    void broadcastSession(session).then((failures) => {
      for (const error of failures) {
        console.warn('[auth bridge] session delivery failed', error);
      }
    });
  }

  private async startListener(): Promise<void> {
    const client = this.services.bridgeClient();
    if (client === null) {
      return;
    }
    try {
      const release = await client.listenForSessions((session) => this.onBroadcast(session));
      if (this.stopped) {
        void release();
        return;
      }
      this.stops.push(() => void release());
    } catch (error) {
      console.error('[auth bridge] session listener setup failed', error);
      this.update({ authError: error instanceof Error ? error.message : errorText(error) });
      return;
    }
    const timers = SESSION_REQUEST_DELAYS_MS.map((delay) =>
      setTimeout(() => {
        if (this.firstBroadcastSeen || this.stopped) {
          return;
        }
        client.requestSession().catch((error: unknown) => {
          console.warn('[auth bridge] session request delivery failed', error);
        });
      }, delay),
    );
    this.stops.push(() => timers.forEach(clearTimeout));
  }

  private onBroadcast(session: AuthSession | null): void {
    if (this.reloading) {
      return;
    }
    if (!this.firstBroadcastSeen) {
      this.firstBroadcastSeen = true;
      this.update({ authSession: session, authReady: true });
      return;
    }
    if ((session?.uid ?? null) === (this.state.authSession?.uid ?? null)) {
      this.update({ authSession: session });
      return;
    }
    // Each account gets a fresh page.
    this.reloading = true;
    this.update({ authSession: null, authReady: false });
    this.services.reload();
  }

  private update(change: Partial<AuthSessionState>): void {
    const next = { ...this.state, ...change };
    if (
      next.authSession === this.state.authSession &&
      next.authReady === this.state.authReady &&
      next.authError === this.state.authError
    ) {
      return;
    }
    this.state = next;
    this.listeners.forEach((listener) => listener());
    this.scheduleIdentityWork();
  }

  // One identity step at a time, each on the state of its own moment.
  private scheduleIdentityWork(): void {
    this.identityWork = this.identityWork.then(() => this.applyAnalyticsIdentity());
  }

  // Once the session is known: the analytics user follows its uid, then the attempts that
  // signed in are checked against the analytics identity.
  private async applyAnalyticsIdentity(): Promise<void> {
    const { authReady, authSession } = this.state;
    if (!authReady) {
      return;
    }
    const analytics = this.services.analytics();
    const uid = authSession?.uid ?? null;
    const identityStep = this.options.beforeAnalyticsIdentityChange;
    if (identityStep !== undefined && uid !== this.reportedUid) {
      this.reportedUid = uid;
      try {
        await identityStep(uid);
      } catch (error) {
        console.warn('[auth] analytics identity step failed', error);
      }
    }
    if (uid !== this.analyticsUid) {
      if (authSession !== null) {
        analytics.identifyAnalyticsUser(authSession);
      } else if (this.analyticsUid !== undefined && this.analyticsUid !== null) {
        analytics.resetAnalyticsUser();
      }
      this.analyticsUid = uid;
    }
    if (!analytics.isAnalyticsReady()) {
      return;
    }
    const current = this.state.authSession?.uid ?? null;
    for (const { attempt, uid: attemptUid } of this.awaitingIdentityCheck.splice(0)) {
      const analyticsUserId = analytics.getAnalyticsUserId();
      let outcome: string;
      if (attemptUid !== current) {
        outcome = 'session_changed';
      } else if (analyticsUserId === attemptUid) {
        outcome = 'matched';
      } else if (analyticsUserId === null) {
        outcome = 'missing';
      } else {
        outcome = 'different';
      }
      analytics.track('sign_in_analytics_identity_checked', { ...attempt, outcome });
    }
  }
}
