// The main window's home screen: the header, the pets (or one pet's page), and the pages that
// slide over it (adoption's path choice, the skills page). The shell decides which page shows.
import type { ReactNode } from 'react';

import type { AuthError } from '../../frame/api';
import {
  type AdoptionCatalog,
  OnboardingFlow,
  prepareCertificate,
  prepareMoveInRegistration,
} from '../../onboarding';
import type { ResourceConfigs } from '../../pet-assets/resource-config';
import { adoptedCompanionIds } from '../accountPets';
import MainWindowPages from '../MainWindowPages';
import type { IdentityView } from '../navigation';
import type { ShellOnboarding } from '../onboarding/useShellOnboarding';
import PetPage from '../pet-page/PetPage';
import { needsRegistration, petPageModel } from '../pet-page/petPageModel';
import type { HomePetPages } from '../pet-page/useHomePetPages';
import type { UserPetCache } from '../petMutation';
import type { MainWindowPage } from '../screenChoice';
import type { SettingsView } from '../settingsView';
import type { AccountPetsState } from '../useAccountPets';
import { awaitingDisplayMedia } from './homeCards';
import HomePets, { homePets } from './HomePets';

export interface HomeScreenProps {
  page: MainWindowPage;
  // The first run's path choice stands alone, with nothing of the home behind it.
  homeContentEmpty: boolean;
  identityView: IdentityView;
  onIdentityList: boolean;
  locale: string;
  uid: string | null;
  // The signed-in uid as the page knows it now, for choices made later than this render.
  currentUid(): string | null;
  view: SettingsView;
  cache: UserPetCache | null;
  account: AccountPetsState;
  imageRevisions: ReadonlyMap<string, number>;
  // The resource configurations as the monitor holds them now; none before it started.
  resourceConfigs(): ResourceConfigs | undefined;
  onboarding: ShellOnboarding;
  petPages: HomePetPages;
  header: ReactNode;
  tutorial: ReactNode;
  loadCompanions(): Promise<AdoptionCatalog>;
  onSessionRefused(error: AuthError): void;
  track(name: string, properties?: Record<string, unknown>): void;
}

export default function HomeScreen(props: HomeScreenProps) {
  const { view, cache, uid, account, onboarding, petPages } = props;
  const pets = homePets(view, account.pets, {
    cache,
    imageRevisions: props.imageRevisions,
    movingIn: (petId) => {
      const pet = view.pets.find((candidate) => candidate.id === petId);
      const config = pet?.species === undefined ? null : props.resourceConfigs()?.[pet.species];
      return (
        pet !== undefined &&
        config != null &&
        awaitingDisplayMedia(pet.generatedVideoPaths, config.resources.daily.assets)
      );
    },
  });
  // A pet just adopted, else the settings' active pet, else the first pet, as the current pet
  // is chosen.
  const activePetId =
    [onboarding.adoptedPetId, view.activePetId].find((id) => pets.some((pet) => pet.id === id)) ??
    pets[0]?.id ??
    '';
  const selectedModel =
    props.identityView === 'detail' && petPages.selectedPetId !== null
      ? petPageModel(view, cache, petPages.selectedPetId)
      : null;
  const flowClosable =
    onboarding.pathChoiceFromHome || (onboarding.signInPending && view.pets.length > 0);
  const home = (
    <>
      {props.header}
      {!props.homeContentEmpty &&
        (selectedModel !== null ? (
          <PetPage
            key={selectedModel.pet.id}
            model={selectedModel}
            active={selectedModel.pet.id === activePetId}
            assets={
              (selectedModel.pet.species === undefined
                ? null
                : props.resourceConfigs()?.[selectedModel.pet.species]
              )?.resources.daily.assets ?? []
            }
            services={petPages.services}
            onBack={petPages.backToList}
            onDeleted={petPages.backToList}
            onDirtyChange={petPages.setBasicInfoDirty}
            onConfirmationChange={petPages.setGenerationConfirmationOpen}
          />
        ) : (
          <HomePets
            pets={pets}
            activePetId={activePetId}
            loading={uid !== null && account.pets === null}
            signedOut={uid === null}
            onAddPet={onboarding.openAddPet}
            onOpenPet={petPages.openPet}
            onMakeActive={petPages.makeActive}
            onCompleteRegistration={(petId) => petPages.setEditorPetId(petId)}
            needsRegistration={(petId) => {
              const model = petPageModel(view, cache, petId);
              return model !== null && needsRegistration(model);
            }}
          />
        ))}
    </>
  );
  const flow =
    props.page === 'adoption' ? (
      <OnboardingFlow
        key={uid ?? 'anonymous'}
        initialStep="path_choice"
        analyticsEntry={onboarding.entry}
        loadCompanions={props.loadCompanions}
        initialCatalog={uid === null ? null : account.catalog}
        hideDetailsWhileLoading
        ownedCompanionIds={adoptedCompanionIds(account.pets ?? [])}
        prepareCertificate={(input) => prepareCertificate(input)}
        prepareMoveInRegistration={(input) => prepareMoveInRegistration(input)}
        onChooseInvite={onboarding.chooseInvite}
        onAdopt={onboarding.adopt}
        onFirstRunPathChoice={
          onboarding.pathChoiceFromHome
            ? undefined
            : (path) => onboarding.firstHomeView.notePathChoice(path, props.currentUid())
        }
        onPathChoiceSignInRequired={onboarding.askForAccount}
        onSessionRefused={props.onSessionRefused}
        resumePathChoiceAction={onboarding.resumeAction}
        onPathChoiceResumeConsumed={onboarding.resumeConsumed}
        skipSignIn={uid !== null}
        onCertificateHoldChange={onboarding.setCertificateHold}
        onClose={flowClosable ? onboarding.closeFlow : undefined}
        initialPathChoiceSlideUp={onboarding.slideUp}
        record={props.track}
      />
    ) : null;
  return (
    <main
      className="settings-shell"
      data-locale={props.locale}
      data-homepage-shell={props.onIdentityList ? 'true' : undefined}
      aria-label={props.onIdentityList ? 'Corvelle' : undefined}
      aria-labelledby={props.onIdentityList ? undefined : 'home-title'}
    >
      <MainWindowPages page={props.page} home={home} adoption={flow} tutorial={props.tutorial} />
    </main>
  );
}
