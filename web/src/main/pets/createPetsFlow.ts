// The main window's pets flow, wired to what it works with: the real bridge, back end and photo
// storage unless a test gives its own.
import { invoke as bridgeInvoke } from '../../frame/bridge';
import { cacheGeneratedResults } from '../../pet-assets/cacheGeneratedResults';
import { createConfirmationTable } from '../../pet-assets/confirmationTable';
import { CONFIG_NOT_AVAILABLE, createGenerationApi, type GenerationApi } from '../../pet-assets/generation';
import type { readPetAssetReadiness } from '../../pet-assets/readiness';
import {
  createNewPetReferenceValidator,
  createPetPhotoUploader,
  defaultPhotoStorage,
  type PetRequestSender,
  type PhotoStorage,
  sendPetRequest,
} from '../../pet-assets/reference';
import {
  type ActiveResourceConfig,
  displayCriticalVideoSlots,
  type Species,
} from '../../pet-assets/resource-config';
import type { PetMutationResult } from '../petMutation';
import type { PetsFlow } from '../petsFlow';
import { type AccountCache, createAccountCache } from './accountCache';
import { createPetFromRegistration } from './createPet';
import { keepRegistrationPhotos } from './keepRegistrationPhotos';
import { createMoveIns } from './moveIn';
import type { MoveInPresentation, MovingPet } from './moveInPresentation';
import type { Invoke } from './nativePets';
import { startNewPetGeneration } from './newPetGeneration';
import { createRegistrationPhotos } from './registrationPhotos';

// What the shell gives the flow.
export interface PetsFlowHooks {
  currentUid(): string | null;
  apply(result: PetMutationResult): void;
  resourceConfig(species: Species): Promise<ActiveResourceConfig | null>;
  // The account's pet list on the back end changed (a pet was created).
  onAccountPetsChanged?(uid: string): void;
  // A pet's move-in started: its media are wanted now.
  onMoveInStarted?(petId: string): void;
  // Listens for changes of the account's pet data; answers the function that stops listening.
  petDataChanged?(listener: () => void): () => void;
  // What the main window shows of the move-in (the overlay, the recovery dialog, or nothing).
  onMoveInPresentation?(presentation: MoveInPresentation | null): void;
  // Before a failed move-in is tried again: its pet's lists reconciled, its media asked for.
  onMoveInRetry?(pet: MovingPet): Promise<void>;
  // The shell's own, shared with its pet cache hydration, so both know which account's cache
  // is loaded.
  accountCache?: AccountCache;
}

export interface PetsFlowServices {
  invoke?: Invoke;
  send?: PetRequestSender;
  photoStorage?: PhotoStorage;
  generationApi?: GenerationApi;
  cacheResults?: typeof cacheGeneratedResults;
  readiness?: typeof readPetAssetReadiness;
  sleep?: (ms: number) => Promise<void>;
  now?: () => number;
  pollIntervalMs?: number;
  moveInStallLimitMs?: number;
}

export function createPetsFlow(hooks: PetsFlowHooks, services: PetsFlowServices = {}): PetsFlow {
  const invoke = services.invoke ?? ((command, args) => bridgeInvoke<unknown>(command, args));
  const send = services.send ?? sendPetRequest;
  const api = services.generationApi ?? createGenerationApi({ currentUid: hooks.currentUid, send });
  const photos = createRegistrationPhotos();
  const uploadPetPhoto = createPetPhotoUploader({
    storage: services.photoStorage ?? defaultPhotoStorage(hooks.currentUid),
    currentUid: hooks.currentUid,
    readLocalFile: photos.read,
    sleep: services.sleep,
  });
  const validateReferences = createNewPetReferenceValidator({ uploadPetPhoto, sleep: services.sleep });
  const accountCache = hooks.accountCache ?? createAccountCache({ invoke, send, apply: hooks.apply });
  const syncAccountCache = (uid: string) => accountCache.sync(uid);
  // A retried move-in asks for its display videos itself: the sweep it also asks may be in the
  // middle of a pass that keys every other video first.
  const cacheDisplayVideos = async (pet: MovingPet) => {
    const config = await hooks.resourceConfig(pet.species);
    if (config === null) {
      return;
    }
    const slots = new Set(displayCriticalVideoSlots(config.resources.daily.assets));
    const state = await api.listPetGenerations(pet.petId);
    const results = state.generatedVideos.filter((video) => slots.has(video.slot));
    await (services.cacheResults ?? cacheGeneratedResults)(
      pet.petId,
      { kind: 'transition_video', results },
      createConfirmationTable(),
      { accountUid: pet.uid, onAssetCached: (cached) => hooks.apply(cached.result) },
    );
  };
  const moveIns = createMoveIns({
    invoke,
    currentUid: hooks.currentUid,
    apply: hooks.apply,
    api,
    resourceConfig: hooks.resourceConfig,
    readiness: services.readiness,
    petDataChanged: hooks.petDataChanged,
    onPresentation: hooks.onMoveInPresentation,
    onRetry: async (pet) => {
      await hooks.onMoveInRetry?.(pet);
      cacheDisplayVideos(pet).catch((error: unknown) => {
        console.error(`[move-in] pet ${pet.petId} display resource reconcile failed:`, error);
      });
    },
    sleep: services.sleep,
    now: services.now,
    stallLimitMs: services.moveInStallLimitMs,
  });
  const moveIn = (uid: string, petId: string, species: Species, name: string) => {
    hooks.onMoveInStarted?.(petId);
    moveIns.moveIn({ uid, petId, species, name }).catch((error: unknown) => {
      console.error(`[pets] move-in of ${petId} failed`, error);
    });
  };

  return {
    moveIns,
    startMoveIn(petId) {
      const uid = hooks.currentUid();
      if (uid === null) {
        return;
      }
      // The pet must be in the native cache before it can become the active pet.
      syncAccountCache(uid).then(
        (pets) => {
          const pet = pets.find((candidate) => candidate.serverId === petId);
          if (pet === undefined) {
            console.error(`[pets] move-in of ${petId}: the pet is not in the account's list`);
            return;
          }
          moveIn(uid, petId, pet.species === 'dog' ? 'dog' : 'cat', pet.name);
        },
        (error: unknown) => console.error(`[pets] move-in of ${petId} could not list the pets`, error),
      );
    },
    createFromRegistration: (input) =>
      createPetFromRegistration(
        {
          currentUid: hooks.currentUid,
          send,
          photoNames: photos.namesOf,
          validateReferences,
          syncAccountCache: async (uid) => {
            const pets = await syncAccountCache(uid);
            hooks.onAccountPetsChanged?.(uid);
            return pets;
          },
          async startGeneration(uid, petId, species) {
            const config = await hooks.resourceConfig(species);
            if (config === null) {
              throw new Error(CONFIG_NOT_AVAILABLE);
            }
            const run = startNewPetGeneration(
              { api, apply: hooks.apply, cacheResults: services.cacheResults, pollIntervalMs: services.pollIntervalMs },
              uid,
              petId,
              config,
            );
            run.finished.catch((error: unknown) => {
              console.error(`[pets] generation of ${petId} stopped:`, error);
            });
            await run.started;
          },
          moveIn,
          keepPhotos: (petId, files, validated) =>
            keepRegistrationPhotos(
              {
                invoke,
                apply: hooks.apply,
                read: (file) => photos.read(photos.namesOf([file])[0]),
              },
              petId,
              files,
              validated,
            ),
        },
        input,
      ),
  };
}
