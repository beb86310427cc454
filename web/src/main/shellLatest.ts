// What the shell rendered last, for callbacks that outlive a render: the signed-in uid and the
// pet state as they are now, not as they were when the callback was made.
import { type MutableRefObject, useRef } from 'react';

import type { ShellPetState } from './petMutation';

export interface ShellLatest extends ShellPetState {
  uid: string | null;
  // Whether the Ask gate lets Ask open now.
  askAvailable: boolean;
}

export type ShellLatestRef = MutableRefObject<ShellLatest>;

export function useShellLatest(
  uid: string | null,
  petState: ShellPetState,
  askAvailable: boolean,
): ShellLatestRef {
  const latest = useRef<ShellLatest>({ uid, ...petState, askAvailable });
  latest.current = {
    uid,
    view: petState.view,
    cache: petState.cache,
    wellness: petState.wellness,
    askAvailable,
  };
  return latest;
}
