// The native account pet cache as the main window drives it: loading the account's cache,
// dropping it when nobody is signed in, and writing the account's pet list from the back end
// into it (loading the cache first when it was not loaded for that account yet).
import type { PetRequestSender } from '../../pet-assets/reference';
import type { PetMutationResult } from '../petMutation';
import { type AccountPetRecord, listAccountPetRecords } from './accountPetRecords';
import {
  clearActiveUserPetCache,
  type Invoke,
  loadUserPetCache,
  setUserPets,
} from './nativePets';

export interface AccountCacheDeps {
  invoke: Invoke;
  send: PetRequestSender;
  apply(result: PetMutationResult): void;
}

export interface AccountCache {
  // get_user_pet_cache for the account; the answer is applied.
  load(uid: string): Promise<void>;
  // clear_active_user_pet_cache; the answer is applied.
  clear(): Promise<void>;
  // Reads the account's pet list from the back end and writes it with set_user_pets.
  sync(uid: string): Promise<AccountPetRecord[]>;
}

export function createAccountCache(deps: AccountCacheDeps): AccountCache {
  // The account whose cache the native side holds, as far as this page loaded it.
  let loadedFor: string | null = null;
  const load = async (uid: string) => {
    loadedFor = null;
    deps.apply(await loadUserPetCache(deps.invoke, uid));
    loadedFor = uid;
  };
  return {
    load,
    async clear() {
      loadedFor = null;
      deps.apply(await clearActiveUserPetCache(deps.invoke));
    },
    async sync(uid) {
      const records = await listAccountPetRecords(deps.send, uid);
      if (loadedFor !== uid) {
        await load(uid);
      }
      deps.apply(await setUserPets(deps.invoke, uid, records));
      return records;
    },
  };
}
