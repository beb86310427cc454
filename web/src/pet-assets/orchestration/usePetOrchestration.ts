// The orchestration of the species the pet stage shows; a change of species stops the old
// refresher and starts one for the new species.
import { useEffect, useState } from 'react';

import type { Species } from '../resource-config/schema';
import { startPetOrchestration } from './client';
import type { OrchestrationState } from './state';

// Called by the pet window's stage.
export function usePetOrchestration(species: Species | null): OrchestrationState | null {
  const [current, setCurrent] = useState<{
    species: Species;
    state: OrchestrationState;
  } | null>(null);
  useEffect(() => {
    if (species === null) {
      return undefined;
    }
    const running = startPetOrchestration({
      species,
      onState: (state) => setCurrent({ species, state }),
    });
    return () => running.stop();
  }, [species]);
  return current !== null && current.species === species ? current.state : null;
}
