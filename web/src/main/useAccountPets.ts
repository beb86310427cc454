// The signed-in account's pet list and adoption catalog, read again whenever the account
// changes. The companion status stays "unknown" until the list answers.
import { type MutableRefObject, useCallback, useEffect, useState } from 'react';

import {
  type AdoptionCatalog,
  readCachedCatalog,
  syncCachedAdoptedIds,
} from '../onboarding';
import { type AccountPet, adoptedCompanionIds } from './accountPets';

export type AccountStatus = 'unknown' | 'has_companion' | 'no_companion';

export interface AccountPetSources {
  loadAccountPets(uid: string): Promise<AccountPet[]>;
  loadCatalog(uid: string | null, locale: string): Promise<AdoptionCatalog>;
}

export interface AccountPetsState {
  status: AccountStatus;
  pets: AccountPet[] | null;
  catalog: AdoptionCatalog | null;
  // Reads the list again (after an adoption); the state changes only while `uid` is current.
  reread(uid: string): Promise<AccountPet[]>;
  // Back to "unknown" until the list is read again (the session's pet cache is being loaded).
  resetStatus(): void;
}

export function useAccountPets(
  sources: AccountPetSources,
  session: { authReady: boolean; uid: string | null },
  locale: string,
  currentUid: MutableRefObject<{ uid: string | null }>,
): AccountPetsState {
  const [status, setStatus] = useState<AccountStatus>('unknown');
  const [pets, setPets] = useState<AccountPet[] | null>(null);
  const [catalog, setCatalog] = useState<AdoptionCatalog | null>(null);

  const reread = useCallback(
    async (forUid: string): Promise<AccountPet[]> => {
      const fresh = await sources.loadAccountPets(forUid);
      if (currentUid.current.uid === forUid) {
        setPets(fresh);
        setStatus(fresh.length > 0 ? 'has_companion' : 'no_companion');
        syncCachedAdoptedIds(forUid, locale, adoptedCompanionIds(fresh));
      }
      return fresh;
    },
    [sources, locale, currentUid],
  );

  const { authReady, uid } = session;
  useEffect(() => {
    setStatus('unknown');
    setPets(null);
    setCatalog(null);
    if (!authReady || uid === null) {
      return;
    }
    setCatalog(readCachedCatalog(uid, locale));
    reread(uid).catch((error: unknown) => {
      console.error('[pets] failed to read the account pet list', error);
    });
    sources.loadCatalog(uid, locale).then(
      (fresh) => {
        if (currentUid.current.uid === uid) {
          setCatalog(fresh);
        }
      },
      (error: unknown) => console.error('[adoption] login catalog refresh failed:', error),
    );
    // The locale is read at the account's change; a new locale does not read the list again.
  }, [authReady, uid]);

  const resetStatus = useCallback(() => setStatus('unknown'), []);

  return { status, pets, catalog, reread, resetStatus };
}
