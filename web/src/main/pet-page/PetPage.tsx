// One pet's page in the main window: its basic info, its photos and the steps that turn them
// into media (account pets), what was generated, the desktop video and the deletion.
import { useEffect } from 'react';

import { useLocale } from '../../frame/i18n';
import type { ResourceAsset } from '../../pet-assets/resource-config';
import DeletePet from './DeletePet';
import GeneratedMedia from './GeneratedMedia';
import PhotosSection from './PhotosSection';
import { deletePetOf, saveProfile } from './petPageActions';
import { generationPetOf, type PetPageModel } from './petPageModel';
import type { PetPageServices } from './petPageServices';
import ProfileForm from './ProfileForm';
import SetupSteps, { useGenerationView } from './SetupSteps';
import VideoChoice from './VideoChoice';
import './petPage.css';

export interface PetPageProps {
  model: PetPageModel;
  active: boolean;
  // The configured media of the pet's species; empty until the configuration is known.
  assets: readonly ResourceAsset[];
  services: PetPageServices;
  onBack(): void;
  onDeleted(): void;
  onDirtyChange?(dirty: boolean): void;
  onConfirmationChange?(open: boolean): void;
}

export default function PetPage({
  model,
  active,
  assets,
  services,
  onBack,
  onDeleted,
  onDirtyChange,
  onConfirmationChange,
}: PetPageProps) {
  const { LL } = useLocale();
  const texts = LL.petScreens.page;
  const { pet, serverId } = model;
  const name = pet.name.trim() || LL.app.shell.unnamedPet();
  const generationPet = generationPetOf(model);
  const view = useGenerationView(services.generation, serverId ?? '');

  // A stage the pet still needs starts by itself when its photos, selection or poses change.
  const autoStartKey = JSON.stringify(generationPet);
  useEffect(() => {
    if (generationPet !== null) {
      services.generation.autoStart(generationPet.id);
    }
  }, [autoStartKey, assets, services]);

  const makeActive = () => {
    if (serverId !== null) {
      services.makeActive(serverId).catch((error: unknown) => {
        console.error('[pets] failed to switch the active pet', error);
      });
    }
  };

  return (
    <article className="pet-page" aria-labelledby="pet-page-title">
      <header className="pet-page__header">
        <button type="button" className="shell-button pet-page__back" onClick={onBack}>
          <span aria-hidden="true">← </span>
          {texts.back()}
        </button>
        <h1 id="pet-page-title" className="pet-page__title">
          {name}
        </h1>
        {active && <span className="home-pets__badge">{texts.activeNote()}</span>}
      </header>
      <ProfileForm
        key={pet.id}
        pet={pet}
        onDirtyChange={onDirtyChange}
        onSave={async (draft) => {
          await saveProfile(model, draft, services);
          onDirtyChange?.(false);
        }}
      />
      {serverId !== null && (
        <PhotosSection
          pet={{ serverId, sourcePhotoPaths: pet.sourcePhotoPaths, override: model.override }}
          deps={{
            commands: services.commands,
            apply: services.apply,
            uploadPetPhoto: services.uploadPetPhoto,
          }}
        />
      )}
      {serverId !== null && (
        <SetupSteps
          serverId={serverId}
          referencePet={{
            id: serverId,
            source: pet.source,
            sourcePhotoPaths: pet.sourcePhotoPaths,
            override: model.override,
          }}
          hasReferenceSelection={model.hasReferenceSelection}
          generatedImagePaths={pet.generatedImagePaths}
          generatedVideoPaths={pet.generatedVideoPaths}
          assets={assets}
          generation={services.generation}
          validateReferences={services.validateReferences}
        />
      )}
      <GeneratedMedia
        imagePaths={pet.generatedImagePaths}
        videoPaths={pet.generatedVideoPaths}
        openAssetPath={services.commands.openAssetPath}
        // An adopted companion's media are the companion's own, not drawn for this account.
        onRegenerate={
          serverId === null || pet.source === 'adopted'
            ? undefined
            : (stage, number) => void services.generation.regenerate(serverId, stage, number)
        }
        regeneratingImageNumber={view.regeneratingImageNumber}
        regeneratingVideoNumber={view.regeneratingVideoNumber}
        onConfirmationChange={onConfirmationChange}
      />
      {serverId !== null && (
        <VideoChoice
          active={active}
          usingOwnVideo={pet.petVideoPath !== undefined}
          commands={services.commands}
          apply={services.apply}
          onMakeActive={makeActive}
        />
      )}
      <DeletePet
        name={name}
        onDelete={async () => {
          await deletePetOf(model, services);
          onDeleted();
        }}
      />
    </article>
  );
}
