// The session as a surface last rendered it, for start-up work that must hear when it changes
// without restarting with every render.
import { useEffect, useMemo, useRef } from 'react';

import type { HydrationSession, SessionFeed } from './petCacheHydration';

export function useSessionFeed(authReady: boolean, uid: string | null): SessionFeed {
  const rendered = useRef<HydrationSession>({ authReady, uid });
  rendered.current = { authReady, uid };
  const feed = useMemo(() => {
    const listeners = new Set<() => void>();
    return {
      current: () => rendered.current,
      subscribe(listener: () => void) {
        listeners.add(listener);
        return () => {
          listeners.delete(listener);
        };
      },
      changed: () => listeners.forEach((listener) => listener()),
    };
  }, []);
  useEffect(() => feed.changed(), [feed, authReady, uid]);
  return feed;
}
