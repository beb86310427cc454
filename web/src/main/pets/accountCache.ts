// Writes the account's pet list from the back end into the native account cache, loading that
// cache first when this flow has not loaded it for the account yet.
import type { PetRequestSender } from '../../pet-assets/reference';
import type { PetMutationResult } from '../petMutation';
import { type AccountPetRecord, listAccountPetRecords } from './accountPetRecords';
import { type Invoke, loadUserPetCache, setUserPets } from './nativePets';

export interface AccountCacheDeps {
  invoke: Invoke;
  send: PetRequestSender;
  apply(result: PetMutationResult): void;
}

export type AccountCacheSync = (uid: string) => Promise<AccountPetRecord[]>;

export function createAccountCacheSync(deps: AccountCacheDeps): AccountCacheSync {
  let loadedFor: string | null = null;
  return async (uid) => {
    const records = await listAccountPetRecords(deps.send, uid);
    if (loadedFor !== uid) {
      deps.apply(await loadUserPetCache(deps.invoke, uid));
      loadedFor = uid;
    }
    deps.apply(await setUserPets(deps.invoke, uid, records));
    return records;
  };
}
