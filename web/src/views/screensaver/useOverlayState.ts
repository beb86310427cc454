// The screensaver window's mirror of the overlay state, followed for the page's life: the state
// event first, then the settings and state read together (the follower's rule keeps the read
// only when no event overtook it).
import { useEffect, useSyncExternalStore } from 'react';

import { followSettings } from '../../main/followSettings';
import type { ScreensaverState } from '../../wellness/screensaverState';
import { pageScreensaverMirror } from '../../wellness/stateMirror';

export function useOverlayState(): ScreensaverState {
  const mirror = pageScreensaverMirror();
  useEffect(() => {
    const follower = followSettings({
      // This window shows no settings; only the overlay state is kept.
      currentUid: () => null,
      applyChange: () => undefined,
      applyRead: () => undefined,
      markLoaded: () => undefined,
      screensaver: mirror,
    });
    return () => follower.stop();
  }, [mirror]);
  return useSyncExternalStore(
    (listener) => mirror.subscribe(listener),
    () => mirror.current(),
  );
}
