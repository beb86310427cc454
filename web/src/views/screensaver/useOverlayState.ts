// The screensaver window's mirror of the overlay state. The window's start-up work keeps it
// (the state event first, then the settings and state read together; the follower's rule keeps
// the read only when no event overtook it).
import { useSyncExternalStore } from 'react';

import type { ScreensaverState } from '../../wellness/screensaverState';
import { pageScreensaverMirror } from '../../wellness/stateMirror';

export function useOverlayState(): ScreensaverState {
  const mirror = pageScreensaverMirror();
  return useSyncExternalStore(
    (listener) => mirror.subscribe(listener),
    () => mirror.current(),
  );
}
