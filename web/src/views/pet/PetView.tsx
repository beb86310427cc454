import './PetView.css';

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import type { AuthSessionController } from '../../frame/auth';
import { ListenerScope } from '../../frame/bridge';
import { usePetRendererParentDiagnostic } from '../../frame/bootstrap/petRendererDiagnostics';
import { useLocale } from '../../frame/i18n';
import { cachedMediaAddress } from '../../pet-assets';
import { usePetOrchestration } from '../../pet-assets/orchestration';
import { usePlaybackManifest } from '../../pet-assets/playback-manifest';
import ReplyBubble from './ask/ReplyBubble';
import { usePetAskRelay } from './ask/usePetAskRelay';
import { firstLoadStalled } from './firstLoadStall';
import { startPetPage } from './petPageSession';
import { PetStage } from './PetStage';
import PetUpdateButton from './PetUpdateButton';
import { PetVideo } from './PetVideo';
import { usePetWellnessRun } from './playback/usePetWellnessRun';
import { PlaceholderPet } from './PlaceholderPet';
import SkillHint from './skills/SkillHint';
import { useSkillTutorial } from './skills/useSkillTutorial';
import type { DrawnStage, PetTarget } from './rendererReadiness';
import { requestAskFromPet } from './requestAsk';
import { stageMediaOf } from './stageMedia';
import { stageGeometry } from './stageGeometry';
import { useGeometryRelease } from './useGeometryRelease';
import { usePetInteraction } from './usePetInteraction';
import { usePetSurface } from './usePetSurface';
import { usePetUpdatePrompt } from './usePetUpdatePrompt';
import { useRendererReadiness } from './useRendererReadiness';
import { useWindowSize } from './useWindowSize';

interface Drawn {
  readonly key: string;
  readonly stage: DrawnStage;
}

const NO_PATHS: readonly string[] = [];

function drawKeyOf(target: PetTarget): string {
  return `${target.petId}|${target.assetStateId}`;
}

export interface PetViewProps {
  // The window's identity session; the page's own unless a test gives one.
  readonly session?: AuthSessionController | null;
}

function LivePetView({ session }: PetViewProps) {
  const { LL } = useLocale();
  const surface = usePetSurface(session);
  const active = surface.activePet;
  // The drawing of a video that could not be loaded; the placeholder stands in for it.
  const [failed, setFailed] = useState<string | null>(null);
  const [drawn, setDrawn] = useState<Drawn | null>(null);
  const windowSize = useWindowSize();
  const interaction = usePetInteraction(requestAskFromPet);
  const updatePrompt = usePetUpdatePrompt();
  const askRelay = usePetAskRelay();

  useEffect(() => {
    const scope = new ListenerScope('pet');
    void startPetPage(scope);
    return () => scope.end();
  }, []);

  const petId = active?.petId ?? null;
  const tutorial = useSkillTutorial(active === null ? null : (active.profile?.serverId ?? active.petId));
  const media = active === null ? null : stageMediaOf(active.petId, active.idleVideo, failed);
  const assetStateId = media?.assetStateId ?? null;
  const video = media?.video ?? null;
  const target = useMemo<PetTarget | null>(
    () => (petId === null || assetStateId === null ? null : { petId, assetStateId }),
    [petId, assetStateId],
  );
  const drawKey = target === null ? null : drawKeyOf(target);
  // The behaviour runtime's form of the species' playback manifest; null until one is usable.
  const species = active?.species ?? null;
  const playback = usePlaybackManifest(target === null ? null : species);
  // The behaviour the stage follows; the placeholder pet shows which release is in force.
  const orchestration = usePetOrchestration(target === null ? null : species);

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
  useRendererReadiness({ target, settingsRevision: surface.mutations, drawn: drawnStage });
  useGeometryRelease(drawnStage, windowSize);
  usePetRendererParentDiagnostic('pet', {
    account_uid: surface.accountUid,
    pet_count: surface.view.pets.length,
    pet_enabled: surface.view.petEnabled,
    pet_id: petId,
  });

  // The wellness run's clips play on their own layer over the stage while they hold it.
  const experienceLayer = useRef<HTMLDivElement>(null);
  const experienceShowing = usePetWellnessRun(experienceLayer, {
    petId,
    petName: active?.profile?.name ?? '',
    videoPaths: active?.profile?.generatedVideoPaths ?? NO_PATHS,
    videoRevision: surface.videoRevision,
    config: surface.resourceConfig,
  });

  const stage = stageGeometry(windowSize.width, windowSize.height);
  // Idle means no wellness run holds the stage: skills, bubbles and timed absences do not
  // exist in this window yet, so the wellness run is the only activity to wait for.
  const petIdleAndShown =
    surface.view.petEnabled && target !== null && drawnStage !== 'none' && !experienceShowing;
  return (
    <div className="view pet-view" data-view="pet">
      <div
        ref={experienceLayer}
        className="pet-experience"
        data-showing={experienceShowing}
        style={{ left: stage.left, top: stage.top, width: stage.size, height: stage.size }}
      />
      {target !== null && stage.size > 0 && (
        <PetStage
          geometry={stage}
          hidden={experienceShowing}
          petId={target.petId}
          sourceSlot={video?.slot ?? null}
          drawn={drawnStage !== 'none'}
          playbackRelease={playback.runtime?.releaseId ?? undefined}
          orchestrationRelease={orchestration?.releaseId ?? undefined}
        >
          {video !== null ? (
            <PetVideo
              key={drawKey}
              src={cachedMediaAddress(video.path, surface.videoRevision)}
              slot={video.slot}
              label={LL.pet.openAsk()}
              onDrawn={onDrawn}
              onFailed={onVideoFailed}
              interaction={interaction}
            />
          ) : (
            <PlaceholderPet
              key={drawKey}
              petId={target.petId}
              species={species ?? 'cat'}
              label={LL.pet.openAsk()}
              onDrawn={onDrawn}
              interaction={interaction}
            />
          )}
        </PetStage>
      )}
      {stage.size > 0 && (
        <div
          className="pet-update-anchor"
          style={{ left: stage.left + stage.size / 2, top: stage.top + 4 }}
        >
          <PetUpdateButton prompt={updatePrompt} petAvailable={petIdleAndShown} />
        </div>
      )}
      {askRelay.reply !== null && stage.size > 0 && (
        <div className="pet-reply-anchor" style={{ left: stage.left + 4, top: stage.top + stage.size / 4 }}>
          <ReplyBubble onOpen={askRelay.openReply} />
        </div>
      )}
      {tutorial.shown?.hint === true && (
        <SkillHint
          key={tutorial.shown.event.correlationId}
          skillId={tutorial.shown.event.skillId}
          onDrawn={tutorial.noteHintDrawn}
          onDismiss={tutorial.dismiss}
        />
      )}
    </div>
  );
}

// A load held back by the stall test switch mounts nothing that draws or reports.
export default function PetView(props: PetViewProps) {
  if (firstLoadStalled()) {
    return <div className="view pet-view" data-view="pet" data-stalled-first-load="" />;
  }
  return <LivePetView {...props} />;
}
