// The native account cache and move-in commands the pets flow uses, with their answers checked.
import type { InvokeArgs } from '../../frame/bridge';
import { type PetMutationResult, petMutationResultSchema } from '../petMutation';
import type { AccountPetRecord } from './accountPetRecords';

export type Invoke = (command: string, args?: InvokeArgs) => Promise<unknown>;

async function mutation(invoke: Invoke, command: string, args: InvokeArgs): Promise<PetMutationResult> {
  return petMutationResultSchema.parse(await invoke(command, args));
}

export function loadUserPetCache(invoke: Invoke, uid: string) {
  return mutation(invoke, 'get_user_pet_cache', { uid });
}

export function clearActiveUserPetCache(invoke: Invoke) {
  return mutation(invoke, 'clear_active_user_pet_cache', {});
}

export function setUserPets(invoke: Invoke, uid: string, pets: readonly AccountPetRecord[]) {
  return mutation(invoke, 'set_user_pets', { uid, pets: [...pets] });
}

// One photo the page holds only as bytes, kept in the account pet's folder as its next photo.
export function importPetPhotoData(invoke: Invoke, serverId: string, name: string, dataBase64: string) {
  return mutation(invoke, 'import_pet_photo_data', { serverId, name, dataBase64 });
}

export function saveUserPetOverride(invoke: Invoke, serverId: string, petOverride: Record<string, unknown>) {
  return mutation(invoke, 'save_user_pet_override', { serverId, petOverride });
}

export function switchActiveUserPet(invoke: Invoke, serverId: string) {
  return mutation(invoke, 'switch_active_user_pet', { serverId });
}

// A pet id names the pet presented as moving in; null releases the request's hold.
export async function setMoveInTarget(invoke: Invoke, petId: string | null, requestId: number): Promise<void> {
  await invoke('set_pet_move_in_target', { petId, requestId });
}
