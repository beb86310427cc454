import './PetView.css';

import { useCallback, useEffect, useMemo, useState } from 'react';

import { convertFileSrc, ListenerScope } from '../../frame/bridge';
import { useLocale } from '../../frame/i18n';
import { usePetOrchestration } from '../../pet-assets/orchestration';
import { usePlaybackManifest } from '../../pet-assets/playback-manifest';
import { placeholderAssetStateId, videoAssetStateId } from './assetStateId';
import type { PetMedia } from './petMedia';
import { startPetPage } from './petPageSession';
import { PetVideo } from './PetVideo';
import { PlaceholderPet } from './PlaceholderPet';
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
  readonly idleVideo: PetMedia | null;
  readonly settingsRevision: number;
}

interface Drawn {
  readonly key: string;
  readonly stage: DrawnStage;
}

function drawKeyOf(target: PetTarget): string {
  return `${target.petId}|${target.assetStateId}`;
}

// The pet's idle video when it has one that did not fail to load, else the placeholder.
function stageMediaOf(
  petId: string,
  idleVideo: PetMedia | null,
  failedAssetStateId: string | null,
): { readonly assetStateId: string; readonly video: PetMedia | null } {
  if (idleVideo !== null) {
    const assetStateId = videoAssetStateId(petId, idleVideo.slot, idleVideo.path);
    if (assetStateId !== failedAssetStateId) {
      return { assetStateId, video: idleVideo };
    }
  }
  return { assetStateId: placeholderAssetStateId(petId), video: null };
}

export default function PetView() {
  const { LL } = useLocale();
  const [active, setActive] = useState<ActivePet>({
    petId: null,
    species: 'cat',
    idleVideo: null,
    settingsRevision: 0,
  });
  // The drawing of a video that could not be loaded; the placeholder stands in for it.
  const [failed, setFailed] = useState<string | null>(null);
  const [drawn, setDrawn] = useState<Drawn | null>(null);
  const windowSize = useWindowSize();

  useEffect(() => {
    const scope = new ListenerScope('pet');
    void startPetPage(scope, (pet, changed) => {
      setActive((previous) => ({
        ...pet,
        settingsRevision: previous.settingsRevision + (changed ? 1 : 0),
      }));
    });
    return () => scope.end();
  }, []);

  const petId = active.petId;
  const media =
    petId === null || petId === '' ? null : stageMediaOf(petId, active.idleVideo, failed);
  const assetStateId = media?.assetStateId ?? null;
  const video = media?.video ?? null;
  const target = useMemo<PetTarget | null>(
    () => (petId === null || assetStateId === null ? null : { petId, assetStateId }),
    [petId, assetStateId],
  );
  const drawKey = target === null ? null : drawKeyOf(target);
  // The behaviour runtime's form of the species' playback manifest; null until one is usable.
  const playback = usePlaybackManifest(target === null ? null : active.species);
  // The behaviour the stage follows; the placeholder pet shows which release is in force.
  const orchestration = usePetOrchestration(target === null ? null : active.species);

  const onDrawn = useCallback(
    (stage: Exclude<DrawnStage, 'none'>) => {
      if (drawKey !== null) {
        setDrawn({ key: drawKey, stage });
      }
    },
    [drawKey],
  );
  const onVideoFailed = useCallback(() => setFailed(assetStateId), [assetStateId]);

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
          {video !== null ? (
            <PetVideo
              key={drawKey}
              src={convertFileSrc(video.path)}
              slot={video.slot}
              label={LL.pet.openAsk()}
              onDrawn={onDrawn}
              onFailed={onVideoFailed}
              onActivate={requestAskFromPet}
            />
          ) : (
            <PlaceholderPet
              key={drawKey}
              petId={target.petId}
              label={LL.pet.openAsk()}
              onDrawn={onDrawn}
              onActivate={requestAskFromPet}
            />
          )}
        </div>
      )}
    </div>
  );
}
