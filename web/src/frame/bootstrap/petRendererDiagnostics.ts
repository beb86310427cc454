// The pet renderer's side of the renderer lifecycle diagnostics: the renderer reports its
// mounts and unmounts, and the surface that owns it keeps the observer's parent snapshot
// current, so an unmount can say why it happened.
import { useEffect, useLayoutEffect, useRef } from 'react';

import {
  type ParentSnapshot,
  rendererLifecycleObserver,
  type RendererMount,
  type RendererSnapshot,
} from './rendererDiagnostics';

// Reports the calling component's mount and unmount; `snapshot` is read when either happens.
export function usePetRendererLifecycle(snapshot: RendererSnapshot): void {
  const latest = useRef(snapshot);
  latest.current = snapshot;
  // The previous mount of this same component: an effect that runs again for it is a re-run
  // of one mount (as React's development checks do), not a new renderer.
  const previous = useRef<RendererMount | null>(null);
  useEffect(() => {
    const observer = rendererLifecycleObserver();
    if (observer === null) {
      return undefined;
    }
    previous.current?.cancelReplay();
    const mount = observer.mount(() => latest.current);
    previous.current = mount;
    return () => mount.cleanup();
  }, []);
}

// Used by the owner of the pet renderer: the parent snapshot follows the key and the four
// parent fields. A layout effect, so the snapshot is current before the renderer's own mount
// effect runs in the same commit.
export function usePetRendererParentDiagnostic(key: string, parent: ParentSnapshot): void {
  const { account_uid, pet_count, pet_enabled, pet_id } = parent;
  useLayoutEffect(() => {
    const observer = rendererLifecycleObserver();
    if (observer !== null) {
      observer.parent = { account_uid, pet_count, pet_enabled, pet_id };
    }
  }, [key, account_uid, pet_count, pet_enabled, pet_id]);
}
