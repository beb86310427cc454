// The pet's page wired to the main window: the real bridge and back end, the photo uploader and
// reference step for the signed-in account, and one generation controller per account, stopped
// when the account changes or the window goes.
import { useEffect, useMemo } from 'react';

import { createGenerationApi, type GenerationApi } from '../../pet-assets/generation';
import {
  createPetPhotoUploader,
  defaultPhotoStorage,
  PetGenerationApiError,
  type PetRequestSender,
  type UploadPetPhoto,
  validateSelectedPetReferences,
} from '../../pet-assets/reference';
import type { ActiveResourceConfig } from '../../pet-assets/resource-config';
import type { AccountCache } from '../pets/accountCache';
import { type Invoke, switchActiveUserPet } from '../pets/nativePets';
import { type PetMutationResult, petMutationResultSchema, type UserPetCache } from '../petMutation';
import type { SettingsView } from '../settingsView';
import { createGenerationController, type GenerationController } from './generationController';
import { createPetCommands } from './petCommands';
import { generationPetOf, petPageModel } from './petPageModel';
import { deleteOnBackEnd, type PetPageServices, renameOnBackEnd } from './petPageServices';

export interface PetPageWiring {
  uid: string | null;
  latest(): { uid: string | null; view: SettingsView; cache: UserPetCache | null };
  invoke: Invoke;
  send: PetRequestSender;
  apply(result: PetMutationResult): void;
  accountCache: AccountCache;
  // Reads the account's pet list from the back end again, for the home's cards.
  rereadAccountPets(uid: string): Promise<unknown>;
  configFor(species: string): ActiveResourceConfig | null;
  recheckConfig(species: string): void;
  // Replaced in tests.
  uploadPetPhoto?: UploadPetPhoto;
  generationApi?: GenerationApi;
  generation?: (deps: Parameters<typeof createGenerationController>[0]) => GenerationController;
}

function requireUid(wiring: PetPageWiring): string {
  const uid = wiring.latest().uid;
  if (uid === null) {
    throw new Error('Sign in to change your pet.');
  }
  return uid;
}

export function usePetPageServices(wiring: PetPageWiring): PetPageServices {
  const currentUid = () => wiring.latest().uid;
  const generation = useMemo(() => {
    const create = wiring.generation ?? createGenerationController;
    return create({
      api: wiring.generationApi ?? createGenerationApi({ currentUid, send: wiring.send }),
      accountUid: currentUid,
      configFor: wiring.configFor,
      recheckConfig: wiring.recheckConfig,
      apply: wiring.apply,
      showPet: () => {
        wiring
          .invoke('show_pet')
          .catch((error: unknown) => console.error('[pets] failed to show the pet', error));
      },
      petOf: (petId) => {
        const { view, cache } = wiring.latest();
        const pet = view.pets.find((candidate) => (candidate.serverId ?? candidate.id) === petId);
        const model = pet === undefined ? null : petPageModel(view, cache, pet.id);
        return model === null ? null : generationPetOf(model);
      },
    });
    // One controller per account: its view state and retries belong to that account's pets.
  }, [wiring.uid]);
  useEffect(() => () => generation.stop(), [generation]);

  return useMemo(() => {
    const commands = createPetCommands(wiring.invoke);
    const uploadPetPhoto =
      wiring.uploadPetPhoto ??
      createPetPhotoUploader({ storage: defaultPhotoStorage(currentUid), currentUid });
    return {
      commands,
      apply: wiring.apply,
      uploadPetPhoto,
      generation,
      validateReferences: (pet) =>
        validateSelectedPetReferences(pet, {
          currentUid,
          uploadPetPhoto,
          cachedServerPets: () =>
            (wiring.latest().cache?.userPets ?? []).filter(
              (entry): entry is Record<string, unknown> =>
                typeof entry === 'object' && entry !== null,
            ),
          setUserPets: async (uid, pets) =>
            petMutationResultSchema.parse(
              await wiring.invoke('set_user_pets', { uid, pets: [...pets] }),
            ),
          saveUserPetOverride: (serverId, petOverride) =>
            commands.saveUserPetOverride(serverId, petOverride),
          apply: wiring.apply,
        }),
      async renameAccountPet(serverId, name) {
        const uid = requireUid(wiring);
        await renameOnBackEnd(wiring.send, uid, serverId, name);
        await wiring.accountCache.sync(uid);
        void wiring.rereadAccountPets(uid).catch(() => undefined);
      },
      async deleteAccountPet(serverId) {
        const uid = requireUid(wiring);
        try {
          await deleteOnBackEnd(wiring.send, uid, serverId);
        } catch (error) {
          // Gone from the account already (deleted elsewhere): only this computer's copy is left.
          if (!(error instanceof PetGenerationApiError && error.status === 404)) {
            throw error;
          }
        }
        void wiring.rereadAccountPets(uid).catch(() => undefined);
      },
      async makeActive(serverId) {
        wiring.apply(await switchActiveUserPet(wiring.invoke, serverId));
      },
    };
  }, [generation, wiring.invoke, wiring.send, wiring.apply, wiring.accountCache]);
}
