import './PetView.css';

import { useCallback, useEffect, useMemo, useState } from 'react';

import { ListenerScope } from '../../frame/bridge';
import { useLocale } from '../../frame/i18n';
import { usePetOrchestration } from '../../pet-assets/orchestration';
import { usePlaybackManifest } from '../../pet-assets/playback-manifest';
import { placeholderAssetStateId } from './assetStateId';
import { startPetPage } from './petPageSession';
import { PlaceholderPet, type PlaceholderDrawStage } from './PlaceholderPet';
import type { DrawnStage, PetTarget } from './rendererReadiness';
import { requestAskFromPet } from './requestAsk';
import { stageGeometry } from './stageGeometry';
import { useGeometryRelease } from './useGeometryRelease';
import { useRendererReadiness } from './useRendererReadiness';
import { useWindowSize } from './useWindowSize';

interface ActivePet {
  // null until the settings were read; empty when there is no pet.
  readonly petId: string | null;
  readonly species: 'cat' | 'dog';
  readonly settingsRevision: number;
}

interface Drawn {
  readonly key: string;
  readonly stage: DrawnStage;
}

function drawKeyOf(target: PetTarget): string {
  return `${target.petId}|${target.assetStateId}`;
}

export default function PetView() {
  const { LL } = useLocale();
  const [active, setActive] = useState<ActivePet>({
    petId: null,
    species: 'cat',
    settingsRevision: 0,
  });
  const [drawn, setDrawn] = useState<Drawn | null>(null);
  const windowSize = useWindowSize();

  useEffect(() => {
    const scope = new ListenerScope('pet');
    void startPetPage(scope, (petId, changed, species) => {
      setActive((previous) => ({
        petId,
        species,
        settingsRevision: previous.settingsRevision + (changed ? 1 : 0),
      }));
    });
    return () => scope.end();
  }, []);

  const petId = active.petId;
  const target = useMemo<PetTarget | null>(
    () =>
      petId === null || petId === ''
        ? null
        : { petId, assetStateId: placeholderAssetStateId(petId) },
    [petId],
  );
  const drawKey = target === null ? null : drawKeyOf(target);
  // The behaviour runtime's form of the species' playback manifest; null until one is usable.
  const playback = usePlaybackManifest(target === null ? null : active.species);
  // The behaviour the stage follows; the placeholder pet shows which release is in force.
  const orchestration = usePetOrchestration(target === null ? null : active.species);

  const onDrawn = useCallback(
    (stage: PlaceholderDrawStage) => {
      if (drawKey !== null) {
        setDrawn({ key: drawKey, stage });
      }
    },
    [drawKey],
  );

  const drawnStage = drawn !== null && drawn.key === drawKey ? drawn.stage : 'none';
  useRendererReadiness({ target, settingsRevision: active.settingsRevision, drawn: drawnStage });
  useGeometryRelease(drawnStage, windowSize);

  const stage = stageGeometry(windowSize.width, windowSize.height);
  return (
    <div className="view pet-view" data-view="pet">
      {target !== null && stage.size > 0 && (
        <div
          className="pet-stage"
          data-playback-release={playback.runtime?.releaseId ?? undefined}
          data-orchestration-release={orchestration?.releaseId ?? undefined}
          style={{ left: stage.left, top: stage.top, width: stage.size, height: stage.size }}
        >
          <PlaceholderPet
            key={drawKey}
            petId={target.petId}
            label={LL.pet.openAsk()}
            onDrawn={onDrawn}
            onActivate={requestAskFromPet}
          />
        </div>
      )}
    </div>
  );
}
