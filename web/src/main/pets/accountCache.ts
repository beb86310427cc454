// The native account pet cache as the main window drives it: loading the account's cache,
// dropping it when nobody is signed in, and writing the account's pet list from the back end
// into it (loading the cache first when it was not loaded for that account yet). A loaded
// account's media lists are brought back in line with its folders at once: a crash between a
// file's write and the cache's update, or a file deleted meanwhile, would otherwise leave them
// wrong until something else touched the pet.
import { type ReconcilablePet, reconcileAccountPetAssetPaths } from '../../pet-assets/reconcile';
import type { PetRequestSender } from '../../pet-assets/reference';
import type { PetMutationResult } from '../petMutation';
import { profileFromCachedPet } from '../petProfile';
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
  reconcile?: typeof reconcileAccountPetAssetPaths;
}

export interface AccountCache {
  // get_user_pet_cache for the account, then every server pet's media lists reconciled; each
  // answer is applied.
  load(uid: string): Promise<void>;
  // clear_active_user_pet_cache; the answer is applied.
  clear(): Promise<void>;
  // Reads the account's pet list from the back end and writes it with set_user_pets.
  sync(uid: string): Promise<AccountPetRecord[]>;
}

// The loaded cache's server pets, each from its record and its local override.
export function reconcilablePets(loaded: PetMutationResult): ReconcilablePet[] {
  const cache = loaded.userPetCache;
  if (cache === null) {
    return [];
  }
  return cache.userPets.flatMap((record) => {
    const serverId = (record as { serverId?: unknown }).serverId;
    const override = typeof serverId === 'string' ? cache.userPetOverrides[serverId.trim()] : null;
    const pet = profileFromCachedPet(record, override);
    return pet === null ? [] : [pet];
  });
}

export function createAccountCache(deps: AccountCacheDeps): AccountCache {
  const reconcile = deps.reconcile ?? reconcileAccountPetAssetPaths;
  // The account whose cache the native side holds, as far as this page loaded it.
  let loadedFor: string | null = null;
  const load = async (uid: string) => {
    loadedFor = null;
    const loaded = await loadUserPetCache(deps.invoke, uid);
    deps.apply(loaded);
    await reconcile(reconcilablePets(loaded), deps.apply, { accountUid: uid });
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
