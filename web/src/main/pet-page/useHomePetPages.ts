// The home's way into its pets: the pet whose page is open and whether its basic info has
// unsaved edits, the pet whose registration is being finished, making a pet the active one, and
// the pet page's services wired to the main window.
import { type Dispatch, type SetStateAction, useCallback, useEffect, useState } from 'react';

import { invoke } from '../../frame/bridge';
import type { PetRequestSender } from '../../pet-assets/reference';
import type { HomePet } from '../home/HomePets';
import type { Navigation } from '../navigation';
import type { UserPetCache } from '../petMutation';
import { type Invoke, switchActiveUserPet } from '../pets/nativePets';
import type { ShellPets } from '../pets/useShellPets';
import type { SettingsView } from '../settingsView';
import type { ShellLatestRef } from '../shellLatest';
import { createPetCommands } from './petCommands';
import { petPageModel } from './petPageModel';
import { usePetPageServices } from './usePetPageServices';

export interface HomePetPagesDeps {
  uid: string | null;
  // The pets as this render shows them.
  view: SettingsView;
  cache: UserPetCache | null;
  latest: ShellLatestRef;
  pets: ShellPets;
  send: PetRequestSender;
  setNavigation: Dispatch<SetStateAction<Navigation>>;
}

function isSpecies(species: string): species is 'cat' | 'dog' {
  return species === 'cat' || species === 'dog';
}

export function useHomePetPages(deps: HomePetPagesDeps) {
  const { uid, view, cache, latest, setNavigation } = deps;
  const { applyMutation, accountCache, rereadAccountRef, resourceConfigRef } = deps.pets;
  const [selectedPetId, setSelectedPetId] = useState<string | null>(null);
  const [basicInfoDirty, setBasicInfoDirty] = useState(false);
  const [editorPetId, setEditorPetId] = useState<string | null>(null);
  const [generationConfirmationOpen, setGenerationConfirmationOpen] = useState(false);

  const bridgeInvoke = useCallback<Invoke>((command, args) => invoke<unknown>(command, args), []);
  const services = usePetPageServices({
    uid,
    latest: () => latest.current,
    invoke: bridgeInvoke,
    send: deps.send,
    apply: applyMutation,
    accountCache,
    rereadAccountPets: (forUid) => rereadAccountRef.current(forUid),
    configFor: (species) =>
      isSpecies(species) ? (resourceConfigRef.current?.configs()[species] ?? null) : null,
    recheckConfig: (species) => {
      if (isSpecies(species)) {
        void resourceConfigRef.current?.check(species, 'generation');
      }
    },
  });
  const makeActive = async (pet: HomePet) => {
    if (pet.serverId !== null) {
      applyMutation(await switchActiveUserPet(bridgeInvoke, pet.serverId));
      return;
    }
    // A pet of this computer becomes the active one by being saved as it is.
    const profile = view.pets.find((candidate) => candidate.id === pet.id);
    if (profile !== undefined) {
      applyMutation(await createPetCommands(bridgeInvoke).savePetProfile(profile));
    }
  };
  const openPet = (petId: string) => {
    setSelectedPetId(petId);
    setBasicInfoDirty(false);
    setNavigation((current) => ({ ...current, identityView: 'detail' }));
    document.querySelector('.main-window-page--home')?.scrollTo?.(0, 0);
    window.scrollTo?.(0, 0);
  };
  const backToList = () => {
    setSelectedPetId(null);
    setBasicInfoDirty(false);
    setNavigation((current) => ({ ...current, identityView: 'list' }));
  };
  const resetBasicInfo = () => {
    setSelectedPetId(null);
    setBasicInfoDirty(false);
  };

  const editedModel = editorPetId === null ? null : petPageModel(view, cache, editorPetId);
  return {
    selectedPetId,
    basicInfoDirty,
    editorPetId,
    editedModel,
    generationConfirmationOpen,
    services,
    makeActive,
    openPet,
    backToList,
    clearSelection: () => setSelectedPetId(null),
    resetBasicInfo,
    setBasicInfoDirty,
    setEditorPetId,
    setGenerationConfirmationOpen,
  };
}

export type HomePetPages = ReturnType<typeof useHomePetPages>;

// A pet that left the account meanwhile has nothing left to register: its editor closes. Apart
// from the hook above so that the shell keeps this effect after the onboarding's.
export function useCloseGoneRegistration(pages: HomePetPages): void {
  const { editorPetId, editedModel, setEditorPetId } = pages;
  const editedGone = editorPetId !== null && editedModel?.serverId == null;
  useEffect(() => {
    if (editedGone) {
      setEditorPetId(null);
    }
  }, [editedGone, setEditorPetId]);
}
