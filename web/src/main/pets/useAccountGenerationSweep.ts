// The background generation sweep of the signed-in account, once its pet cache is loaded;
// loading the cache of another account (or of nobody) clears the key and so stops it.
import { useEffect } from 'react';

import type { PetGenerationSweep, SweepDeps } from '../../pet-assets/generation';
import type { PetRequestSender } from '../../pet-assets/reference';
import { accountHydrationKey } from '../petCacheHydration';
import type { ShellLatestRef } from '../shellLatest';
import { startAccountGenerationSweep } from './generationSweep';
import type { ShellPets } from './useShellPets';

export interface AccountGenerationSweepDeps {
  uid: string | null;
  hydrationKey: string | null;
  latest: ShellLatestRef;
  pets: ShellPets;
  send: PetRequestSender;
  start(deps: SweepDeps): PetGenerationSweep;
}

export function useAccountGenerationSweep(deps: AccountGenerationSweepDeps): void {
  const { uid, hydrationKey, latest, send, start } = deps;
  const { applyMutation, sweepRef, resourceConfigRef } = deps.pets;
  useEffect(() => {
    if (uid === null || hydrationKey !== accountHydrationKey(uid)) {
      return undefined;
    }
    const sweep = startAccountGenerationSweep({
      uid,
      view: () => latest.current.view,
      cache: () => latest.current.cache,
      configFor: (species) => resourceConfigRef.current?.configs()[species] ?? null,
      recheckConfig: (species) => {
        void resourceConfigRef.current?.check(species, 'generation');
      },
      apply: applyMutation,
      send,
      start,
    });
    sweepRef.current = sweep;
    return () => {
      sweepRef.current = null;
      sweep.stop();
    };
  }, [uid, hydrationKey, applyMutation, send, start, latest, sweepRef, resourceConfigRef]);
}
