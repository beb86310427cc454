// The main window's session: the usage heartbeat cut under the old identity before analytics
// takes a new one, the Ask window and its prefetched reports gone before a sign-out, and the
// sign-in and refusal steps the window's screens share.
import { useCallback, useMemo } from 'react';

import { clearReportCache } from '../../ask/files/reportCache';
import { closeAskWindow } from '../../ask/window/askClose';
import type { AuthError } from '../../frame/api';
import type { AuthSessionHook, SignInAttempt, useAuthSession } from '../../frame/auth';
import { invoke } from '../../frame/bridge';
import { createHeartbeatQueue, type HeartbeatDrain, type HeartbeatQueue } from '../heartbeatQueue';

export interface ShellSessionDeps {
  useSession(steps: Parameters<typeof useAuthSession>[0]): AuthSessionHook;
  // The usage heartbeat's drain; none when not given.
  heartbeatDrain?: HeartbeatDrain;
  track(name: string, properties?: Record<string, unknown>): void;
}

export interface ShellSession {
  session: AuthSessionHook;
  uid: string | null;
  // The heartbeat's own queue, which the start-up work drains on.
  queue: HeartbeatQueue;
  signIn(attempt: SignInAttempt): Promise<unknown>;
  // The back end refused the session: it must be signed in again.
  sessionRefused(error: AuthError): void;
}

export function useShellSession(deps: ShellSessionDeps): ShellSession {
  const { heartbeatDrain, track } = deps;
  const queue = useMemo(() => createHeartbeatQueue(heartbeatDrain), [heartbeatDrain]);
  // Stable for the session hook, which reconfigures itself when these change.
  const beforeAnalyticsIdentityChange = useCallback(
    (uid: string | null) =>
      queue
        .run(async () => {
          await invoke('set_app_heartbeat_user_id', { userId: uid });
          await queue.drainWithinTask();
        })
        .catch((error: unknown) => {
          console.error('[analytics] failed to split heartbeat identity', error);
        }),
    [queue],
  );
  // The Ask window goes first, then the reports it prefetched for the account. As in the account
  // clean-up, a failure (no cache ever made among them) is ignored.
  const beforeSignOut = useCallback(async () => {
    await closeAskWindow({ swallowErrors: true });
    await clearReportCache().catch(() => undefined);
  }, []);
  const session = deps.useSession({ beforeAnalyticsIdentityChange, beforeSignOut });
  const signIn = (attempt: SignInAttempt) => {
    track('sign_in_click', { ...attempt });
    return session.signInWithProvider(attempt);
  };
  const sessionRefused = (error: AuthError) => {
    session.invalidateAuthSessionForReauthentication();
    session.setAuthError(error.message);
    void session.signOutAccount();
  };
  return { session, uid: session.authSession?.uid ?? null, queue, signIn, sessionRefused };
}
