// The two steps from photos to media: the references step (the photos uploaded and checked by
// the back end) and the generation step (poses, then videos), with the progress of each kind
// as the pet's cached media grow and each failure shown with a way to try again.
import { useState, useSyncExternalStore } from 'react';

import { useLocale } from '../../frame/i18n';
import type { PetGenerationView } from '../../pet-assets/generation';
import type { ReferenceStepOutcome, ReferenceStepPet } from '../../pet-assets/reference';
import { localSlotsOf, type ResourceAsset } from '../../pet-assets/resource-config';
import type { GenerationController } from './generationController';
import { shownError } from './shownError';

export interface SetupStepsProps {
  serverId: string;
  referencePet: ReferenceStepPet;
  hasReferenceSelection: boolean;
  generatedImagePaths: readonly string[];
  generatedVideoPaths: readonly string[];
  // The configured media of the pet's species; empty until the configuration is known.
  assets: readonly ResourceAsset[];
  generation: GenerationController;
  validateReferences(pet: ReferenceStepPet): Promise<ReferenceStepOutcome>;
}

export function useGenerationView(
  generation: GenerationController,
  petId: string,
): PetGenerationView {
  return useSyncExternalStore(generation.subscribe, () => generation.view(petId));
}

// Configured slots of a kind that the pet's cached media already hold.
export function readyCount(
  assets: readonly ResourceAsset[],
  kind: ResourceAsset['kind'],
  present: ReadonlySet<string>,
): { done: number; total: number } {
  const slots = assets.filter((asset) => asset.kind === kind).map((asset) => asset.slot);
  return { done: slots.filter((slot) => present.has(slot)).length, total: slots.length };
}

export default function SetupSteps(props: SetupStepsProps) {
  const { serverId, referencePet, generation } = props;
  const { LL } = useLocale();
  const refTexts = LL.petScreens.page.references;
  const genTexts = LL.petScreens.page.generation;
  const view = useGenerationView(generation, serverId);
  const [checking, setChecking] = useState(false);
  const hasPhotos = referencePet.sourcePhotoPaths.length > 0;

  const checkPhotos = async () => {
    setChecking(true);
    generation.setReferenceError(serverId, null);
    try {
      const outcome = await props.validateReferences(referencePet);
      if (outcome.status === 'failed') {
        generation.setReferenceError(serverId, outcome.referenceError);
      }
    } catch (error) {
      generation.setReferenceError(serverId, shownError(error));
    } finally {
      setChecking(false);
    }
  };

  const local = localSlotsOf(props);
  const stages = [
    {
      key: 'poses',
      label: genTexts.poses(),
      running: view.isGeneratingImages,
      error: view.imageError,
      counts: readyCount(props.assets, 'pose_image', local.poses),
      failed: view.summary?.poses.failed ?? 0,
    },
    {
      key: 'videos',
      label: genTexts.videos(),
      running: view.isGeneratingVideos,
      error: view.videoError,
      counts: readyCount(props.assets, 'transition_video', local.videos),
      failed: view.summary?.videos.failed ?? 0,
    },
  ];
  const generating = view.isGeneratingImages || view.isGeneratingVideos;

  return (
    <>
      <section className="pet-section pet-step" aria-labelledby="pet-references-title">
        <h2 id="pet-references-title" className="pet-section__title">
          {refTexts.heading()}
        </h2>
        <p className="pet-section__note">{hasPhotos ? refTexts.body() : refTexts.needPhotos()}</p>
        {props.hasReferenceSelection && view.referenceError === null && (
          <p className="pet-step__done">{refTexts.done()}</p>
        )}
        {view.referenceError !== null && (
          <p className="pet-section__error" role="alert">
            {view.referenceError}
          </p>
        )}
        <div className="pet-section__actions">
          <button
            type="button"
            className="shell-button"
            disabled={!hasPhotos || checking}
            onClick={() => void checkPhotos()}
          >
            {checking
              ? refTexts.running()
              : props.hasReferenceSelection || view.referenceError !== null
                ? refTexts.retry()
                : refTexts.start()}
          </button>
        </div>
      </section>
      <section
        className="pet-section pet-step"
        aria-labelledby="pet-generation-title"
        aria-busy={generating}
      >
        <h2 id="pet-generation-title" className="pet-section__title">
          {genTexts.heading()}
        </h2>
        {!props.hasReferenceSelection &&
          !generating &&
          local.poses.size + local.videos.size === 0 && (
            <p className="pet-section__note">{genTexts.needReferences()}</p>
          )}
        <ul className="pet-step__stages">
          {stages.map((stage) => (
            <li key={stage.key} className="pet-step__stage" data-stage={stage.key}>
              <span className="pet-step__label">{stage.label}</span>
              <progress
                value={stage.counts.done}
                max={Math.max(stage.counts.total, 1)}
                aria-label={stage.label}
              />
              <span className="pet-step__count">
                {genTexts.progress({ done: stage.counts.done, total: stage.counts.total })}
                {stage.failed > 0 && ` · ${genTexts.failedJobs({ count: stage.failed })}`}
              </span>
              {stage.running && <span className="shell-spinner" aria-hidden="true" />}
              {stage.error !== null && (
                <p className="pet-section__error" role="alert">
                  {stage.error}
                </p>
              )}
            </li>
          ))}
        </ul>
        <div className="pet-section__actions">
          <button
            type="button"
            className="shell-button shell-button--primary"
            disabled={!props.hasReferenceSelection || generating}
            onClick={() => void generation.generate(serverId)}
          >
            {generating
              ? genTexts.generating()
              : view.imageError !== null || view.videoError !== null
                ? genTexts.retry()
                : genTexts.generate()}
          </button>
        </div>
      </section>
    </>
  );
}
