// The bootstrap watch for the main window's life, told about every change of the window's pet
// state. Its phase is on the page's body ("data-pet-bootstrap") for a look from DevTools.
import { useEffect, useState } from 'react';

import { bootstrapTargetOf } from './petBootstrapTarget';
import { PetBootstrapWatch, type WatchPhase } from './petBootstrapWatch';
import type { ShellPetState } from './petMutation';

export function usePetBootstrapWatch(
  uid: string | null,
  petState: Pick<ShellPetState, 'view' | 'cache'>,
  settingsLoaded: boolean,
): void {
  const [watch, setWatch] = useState<PetBootstrapWatch | null>(null);
  useEffect(() => {
    // Absent until the watch first looks at a pet.
    const created = new PetBootstrapWatch((phase: WatchPhase) => {
      document.body.dataset.petBootstrap = phase;
    });
    setWatch(created);
    return () => {
      created.stop();
      delete document.body.dataset.petBootstrap;
    };
  }, []);

  const { view, cache } = petState;
  useEffect(() => {
    // Until the settings are read the view is the defaults, which name no pet.
    watch?.update(settingsLoaded ? bootstrapTargetOf(uid, view, cache) : null);
  }, [watch, settingsLoaded, uid, view, cache]);
}
