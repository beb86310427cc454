// The pet window's resource configuration for its pet's species: the stored one at once, then
// what the main window sends. Follows the species, and stops with the window's view.
import { useEffect, useState } from 'react';

import {
  type ActiveResourceConfig,
  followPetWindowConfig,
  loadStoredResourceConfigs,
  type Species,
} from '../../pet-assets/resource-config';

export function usePetResourceConfig(species: Species | null): ActiveResourceConfig | null {
  const [config, setConfig] = useState<ActiveResourceConfig | null>(null);
  useEffect(() => {
    if (species === null) {
      return undefined;
    }
    return followPetWindowConfig({
      species,
      stored: loadStoredResourceConfigs()[species]?.config ?? null,
      onConfig: setConfig,
    });
  }, [species]);
  // A configuration of the previous species is never used for this one.
  return config !== null && config.species === species ? config : null;
}
