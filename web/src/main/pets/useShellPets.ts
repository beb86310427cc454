// The main window's pets: every change to the account's pets goes through one apply, which the
// account cache, the pets flow (creation, move-ins) and whoever waits for pet data hear.
import { type Dispatch, type SetStateAction, useCallback, useMemo, useRef } from 'react';

import { invoke } from '../../frame/bridge';
import { reconcilePetAssetPaths } from '../../pet-assets';
import type { PetGenerationSweep } from '../../pet-assets/generation';
import type { PetRequestSender } from '../../pet-assets/reference';
import type { MainResourceConfig } from '../../pet-assets/resource-config';
import { applyPetMutation, type PetMutationResult, type ShellPetState } from '../petMutation';
import type { PetsFlow } from '../petsFlow';
import type { ShellLatestRef } from '../shellLatest';
import { type AccountCache, createAccountCache } from './accountCache';
import type { PetsFlowHooks } from './createPetsFlow';
import type { MoveInPresentation } from './moveInPresentation';

export interface ShellPetsDeps {
  latest: ShellLatestRef;
  setPetState: Dispatch<SetStateAction<ShellPetState>>;
  sendPetRequest: PetRequestSender;
  petsFlow(hooks: PetsFlowHooks): PetsFlow;
  onMoveInPresentation(presentation: MoveInPresentation | null): void;
}

export interface ShellPets {
  applyMutation(result: PetMutationResult): void;
  accountCache: AccountCache;
  petsFlow: PetsFlow;
  // Filled in by the work that owns each: the generation sweep, the resource configuration
  // monitor and the account pet list.
  sweepRef: { current: PetGenerationSweep | null };
  resourceConfigRef: { current: MainResourceConfig | null };
  rereadAccountRef: { current: (uid: string) => Promise<unknown> };
}

export function useShellPets(deps: ShellPetsDeps): ShellPets {
  const { latest, setPetState, sendPetRequest, onMoveInPresentation } = deps;
  const makePetsFlow = deps.petsFlow;
  // Who waits for the account's pet data to change (a move-in waiting for its media).
  const petDataListeners = useMemo(() => new Set<() => void>(), []);
  const applyMutation = useCallback(
    (result: PetMutationResult) => {
      setPetState((state) => applyPetMutation(state, result, latest.current.uid));
      petDataListeners.forEach((listener) => listener());
    },
    [petDataListeners, setPetState, latest],
  );
  const sweepRef = useRef<PetGenerationSweep | null>(null);
  const resourceConfigRef = useRef<MainResourceConfig | null>(null);
  const rereadAccountRef = useRef<(uid: string) => Promise<unknown>>(() => Promise.resolve());
  const accountCache = useMemo(
    () =>
      createAccountCache({
        invoke: (command, args) => invoke<unknown>(command, args),
        send: sendPetRequest,
        apply: applyMutation,
      }),
    [sendPetRequest, applyMutation],
  );
  const petsFlow = useMemo(
    () =>
      makePetsFlow({
        currentUid: () => latest.current.uid,
        apply: applyMutation,
        accountCache,
        resourceConfig: (species) =>
          resourceConfigRef.current?.check(species, 'generation') ?? Promise.resolve(null),
        onAccountPetsChanged: (forUid) => {
          rereadAccountRef.current(forUid).catch((error: unknown) => {
            console.error('[pets] failed to read the account pet list', error);
          });
        },
        // A pet moving in is swept at once rather than at the sweep's next round.
        onMoveInStarted: (petId) => sweepRef.current?.requestPet(petId),
        petDataChanged: (listener) => {
          petDataListeners.add(listener);
          return () => petDataListeners.delete(listener);
        },
        onMoveInPresentation,
        // The failed pet's lists are brought in line with its folders, then its media asked for.
        onMoveInRetry: async (pet) => {
          sweepRef.current?.requestPet(pet.petId);
          const shown = latest.current.view.pets.find((candidate) => candidate.id === pet.petId);
          const result = await reconcilePetAssetPaths(
            pet.petId,
            shown?.generatedImagePaths ?? [],
            shown?.generatedVideoPaths ?? [],
            { accountUid: pet.uid },
          );
          if (result !== null) {
            applyMutation(result);
          }
        },
      }),
    [makePetsFlow, applyMutation, accountCache, petDataListeners, latest, onMoveInPresentation],
  );
  return { applyMutation, accountCache, petsFlow, sweepRef, resourceConfigRef, rereadAccountRef };
}
