// Keeps the renderer diagnostics' move-in flag in line with the move-in presentation and the
// window's active pet.
import { useEffect, useRef } from 'react';

import { invoke, listen } from '../../frame/bridge';
import { rendererLifecycleObserver } from '../../frame/bootstrap/rendererDiagnostics';
import { followMoveInSuppression } from './moveInSuppression';

function markSuppressed(suppressed: boolean): void {
  const observer = rendererLifecycleObserver();
  if (observer !== null) {
    observer.moveInSuppressed = suppressed;
  }
}

// `petIds`: the active pet's local and server ids (none without a pet).
export function useMoveInSuppression(petIds: readonly string[]): void {
  const ids = useRef(petIds);
  ids.current = petIds;
  const follower = useRef<ReturnType<typeof followMoveInSuppression> | null>(null);
  useEffect(() => {
    const current = followMoveInSuppression({ invoke, listen }, () => ids.current, markSuppressed);
    follower.current = current;
    return () => {
      current.stop();
      follower.current = null;
    };
  }, []);
  const key = petIds.join('\n');
  useEffect(() => follower.current?.refresh(), [key]);
}
