// Loads the session's pet cache into the native side once the sign-in state is known, and again
// whenever the account changes: the account's own cache (and, in the main window, its pet list
// from the back end) for a signed-in account, no account cache for nobody.
import type { AccountCache } from './pets/accountCache';
import type { Cleanup, SurfaceKind } from './startupTasks';

export interface HydrationSession {
  authReady: boolean;
  uid: string | null;
}

// The session as the shell last rendered it, and a way to hear that it changed.
export interface SessionFeed {
  current(): HydrationSession;
  subscribe(listener: () => void): () => void;
}

export interface PetCacheHydrationOptions {
  session: SessionFeed;
  cache: Pick<AccountCache, 'load' | 'clear' | 'sync'>;
  // Null while a hydration runs or after one failed; the session's key once its cache is loaded.
  setHydrationKey(key: string | null): void;
  resetCompanionStatus(): void;
}

export const ANONYMOUS_HYDRATION_KEY = 'anonymous';

export function accountHydrationKey(uid: string): string {
  return `account:${uid}`;
}

function keyOf(session: HydrationSession): string | null {
  if (!session.authReady) {
    return null;
  }
  return session.uid === null ? ANONYMOUS_HYDRATION_KEY : accountHydrationKey(session.uid);
}

export function startPetCacheHydration(
  surface: SurfaceKind,
  options: PetCacheHydrationOptions,
): Cleanup {
  const { cache } = options;
  let stopped = false;
  // The session the latest hydration was started for, and its number: an older hydration's
  // outcome is dropped, even when the session came back to the same account meanwhile.
  let startedFor: string | null = null;
  let started = 0;

  const hydrate = async (key: string, uid: string | null) => {
    const mine = started;
    const current = () => !stopped && started === mine;
    try {
      if (uid === null) {
        await cache.clear();
      } else {
        await cache.load(uid);
        // Only the main window talks to the back end about the account's pets.
        if (surface === 'main' && current()) {
          await cache.sync(uid);
        }
      }
      if (current()) {
        options.setHydrationKey(key);
      }
    } catch (error) {
      if (current()) {
        console.error('[pets] failed to load the pet cache of the session:', error);
      }
    }
  };

  const follow = () => {
    const session = options.session.current();
    const key = keyOf(session);
    // Before the sign-in state is known there is nothing to load; after it, only a new account
    // (or nobody) loads again.
    if (stopped || key === null || key === startedFor) {
      return;
    }
    startedFor = key;
    started += 1;
    options.setHydrationKey(null);
    options.resetCompanionStatus();
    void hydrate(key, session.uid);
  };

  const unsubscribe = options.session.subscribe(follow);
  follow();
  return () => {
    stopped = true;
    unsubscribe();
  };
}
